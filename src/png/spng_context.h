// The libspng context of a decoder or an encoder, freed when it goes.
#pragma once

#include <spng.h>

#include <memory>

namespace sprconv {

struct TSpngCtxDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using TSpngCtx = std::unique_ptr<spng_ctx, TSpngCtxDeleter>;

}  // namespace sprconv

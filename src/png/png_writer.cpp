/*
 * Turns 8-bit RGBA pixels in memory into the bytes of a complete PNG file. The sizes are checked
 * first; then a libspng encoder is given its header, run once over the whole image and asked for
 * its buffer, which is copied into the returned vector. Mismatched arguments throw
 * std::invalid_argument, encoder errors TPngError.
 */
#include "png/png_writer.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "png/png_image.h"
#include "png/spng_context.h"

namespace sprconv {
namespace {

// The encoder hands over a buffer allocated with malloc.
struct TFreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

void Check(int err) {
  if (err != 0) throw TPngError(std::string("cannot encode PNG: ") + spng_strerror(err));
}

}  // namespace

std::vector<std::uint8_t> EncodeRgbaPng(std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) throw std::invalid_argument("PNG image of zero size");
  // Widened before multiplying: 65536 x 65536 wraps to 0 in 32 bits, and empty data would then
  // pass as a full image.
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (rgba.size() != expected)
    throw std::invalid_argument("RGBA data of " + std::to_string(rgba.size()) + " bytes for a " +
                                std::to_string(width) + " x " + std::to_string(height) +
                                " image of " + std::to_string(expected) + " bytes");

  TSpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::bad_alloc();
  Check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  Check(spng_set_ihdr(ctx.get(), &ihdr));
  // SPNG_FMT_PNG takes the pixels in the header's own layout, unconverted; SPNG_ENCODE_FINALIZE
  // also writes the end chunk, completing the file before its buffer is fetched.
  Check(spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));

  std::size_t length = 0;
  int err = 0;
  // Owned before err is looked at, so a throw below, even from the vector's allocation, still
  // frees it.
  std::unique_ptr<void, TFreeDeleter> buffer(spng_get_png_buffer(ctx.get(), &length, &err));
  Check(err);
  if (!buffer) throw TPngError("cannot encode PNG: the encoder returned no data");
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace sprconv

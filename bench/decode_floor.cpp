/*
 * Decodes one PNG file to 8-bit RGBA, discards the pixels and returns their count. DecodeFile
 * opens the file and hands libspng a callback that pulls bytes through TInput's buffer. The header
 * then decides between decoding row by row and decoding the whole image, and the trailing chunks
 * are read last. Errors leave as exceptions, with the descriptor and the context released by their
 * owners.
 */
#include "decode_floor.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace scbench {
namespace {

struct TSpngCtxDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};

// The file read through a buffer of up to 64 KiB, the way the converter's
// row reader reads it, so that both pay the same for input.
struct TInput {
  int Fd = -1;
  std::vector<std::uint8_t> Buffer;
  // Bytes from Next up to End are still unread; equal values mean the buffer is empty.
  std::size_t Next = 0, End = 0;

  ~TInput() {
    if (Fd >= 0) ::close(Fd);
  }
  // Delivers exactly length bytes or an error code, as a single read may return fewer.
  static int Read(spng_ctx*, void* user, void* data, std::size_t length) {
    auto& in = *static_cast<TInput*>(user);
    auto* out = static_cast<std::uint8_t*>(data);
    while (length > 0) {
      if (in.Next == in.End) {
        // A request at least as large as the buffer goes straight to the caller's memory. With 8
        // bytes left in a 64 KiB buffer, a request for 100000 copies those 8, then reads up to
        // 99992 directly.
        const bool direct = length >= in.Buffer.size();
        ssize_t n;
        do n = ::read(in.Fd, direct ? out : in.Buffer.data(), direct ? length : in.Buffer.size());
        while (n < 0 && errno == EINTR);
        if (n <= 0) return n == 0 ? SPNG_IO_EOF : SPNG_IO_ERROR;
        if (direct) {
          out += n;
          length -= static_cast<std::size_t>(n);
          continue;
        }
        in.Next = 0;
        in.End = static_cast<std::size_t>(n);
      }
      const std::size_t k = std::min(length, in.End - in.Next);
      std::memcpy(out, in.Buffer.data() + in.Next, k);
      in.Next += k;
      out += k;
      length -= k;
    }
    return 0;
  }
};

void Check(int err, const std::filesystem::path& path) {
  if (err != 0) throw std::runtime_error(path.string() + ": " + spng_strerror(err));
}

}  // namespace

std::uint64_t DecodeFile(const std::filesystem::path& path) {
  // Declared before the context, so it is destroyed after it: the context keeps a pointer to this
  // object.
  TInput in;
  in.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.Fd < 0) throw std::runtime_error(path.string() + ": cannot open");
  struct stat st {};
  const std::size_t size = ::fstat(in.Fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // A 10000-byte file gets a 10000-byte buffer and a 5 MiB file gets 65536 bytes; if fstat fails,
  // the size counts as 0 and the buffer is 4096.
  in.Buffer.resize(std::clamp(size, std::size_t{4096}, std::size_t{1} << 16));

  std::unique_ptr<spng_ctx, TSpngCtxDeleter> ctx(spng_ctx_new(0));
  if (!ctx) throw std::bad_alloc();
  Check(spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR), path);
  Check(spng_set_png_stream(ctx.get(), &TInput::Read, &in), path);
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx.get(), &ihdr), path);
  std::size_t imageSize = 0;
  Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &imageSize), path);
  // Adam7 spreads the picture over several passes, so complete rows exist only once the last pass
  // is in.
  if (ihdr.interlace_method != 0) {
    const auto image = std::make_unique_for_overwrite<std::uint8_t[]>(imageSize);
    Check(spng_decode_image(ctx.get(), image.get(), imageSize, SPNG_FMT_RGBA8, 0), path);
  } else {
    // With the progressive flag this call decodes no pixels yet; it prepares the context for the
    // row calls below.
    Check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE), path);
    const auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{ihdr.width} * 4);
    int err = 0;
    do err = spng_decode_row(ctx.get(), row.get(), std::size_t{ihdr.width} * 4);
    while (err == 0);
    // The last row is reported with SPNG_EOI instead of 0, so that code is the normal way out of
    // the loop.
    if (err != SPNG_EOI) Check(err, path);
  }
  Check(spng_decode_chunks(ctx.get()), path);
  // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits.
  return std::uint64_t{ihdr.width} * ihdr.height;
}

}  // namespace scbench

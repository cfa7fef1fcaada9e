#include "png/png_image.h"

#include <spng.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace sprconv {
namespace {

struct TSpngCtxDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using TSpngCtx = std::unique_ptr<spng_ctx, TSpngCtxDeleter>;

struct TFileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Ancillary chunks larger than this are refused, and all ancillary chunks
// together may take at most kChunkCacheLimit bytes of memory; image data is
// not limited by these.
constexpr std::size_t kChunkSizeLimit = std::size_t{16} << 20;
constexpr std::size_t kChunkCacheLimit = std::size_t{64} << 20;

std::string SpngMessage(int err) {
  switch (err) {
    case SPNG_ESIGNATURE:
      return "not a PNG file";
    case SPNG_IO_EOF:
    case SPNG_EOF:
      return "the file is truncated";
    case SPNG_IO_ERROR:
    case SPNG_EIO:
      return "cannot read the image data";
    case SPNG_ECHUNK_CRC:
      return "damaged file: a chunk checksum does not match";
    default:
      return std::string("damaged or unsupported PNG: ") + spng_strerror(err);
  }
}

void Check(int err) {
  if (err != 0) throw TPngError(SpngMessage(err));
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  errno = 0;
  std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw TPngError(std::string("cannot open: ") + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) {
      if (std::ferror(file.get()))
        throw TPngError(std::string("cannot read: ") + std::strerror(errno));
      break;
    }
  }
  return bytes;
}

std::uint32_t ReadBE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

[[noreturn]] void TooLarge(std::uint64_t width, std::uint64_t height) {
  throw TPngError("Image too large: " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels (at most " + std::to_string(kMaxPngPixels) + " pixels)");
}

// The decoder stops at IEND without insisting on its checksum; a file cut
// inside IEND is truncated all the same.
void RequireCompleteEnd(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;
  while (bytes.size() - at >= 12) {
    const std::size_t length = ReadBE32(bytes.data() + at);
    if (length > bytes.size() - at - 12) break;
    if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), "IEND"))
      return;
    at += 12 + length;
  }
  throw TPngError("the file is truncated");
}

struct TDecoded {
  std::vector<std::uint8_t> Rgba;
  spng_ihdr Header{};
  std::uint32_t Gamma = 0;
  bool HasTrns = false;
};

// Decodes the whole image into 8-bit RGBA. The decoder applies no gamma; with
// applyTrns the tRNS chunk turns into alpha.
TDecoded Decode(std::span<const std::uint8_t> bytes, bool applyTrnsForAll) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() < sizeof kSignature || !std::equal(kSignature, kSignature + 8, bytes.begin()))
    throw TPngError("not a PNG file");
  // The size is checked from the raw header too, since the decoder refuses
  // some huge sizes itself with a less telling message.
  if (bytes.size() >= 24 && std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR")) {
    const std::uint64_t w = ReadBE32(bytes.data() + 16);
    const std::uint64_t h = ReadBE32(bytes.data() + 20);
    if (w != 0 && h != 0 && w * h > kMaxPngPixels) TooLarge(w, h);
  }
  TSpngCtx ctx(spng_ctx_new(0));
  if (!ctx) throw std::bad_alloc();
  Check(spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR));
  Check(spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit));
  Check(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()));

  TDecoded d;
  Check(spng_get_ihdr(ctx.get(), &d.Header));
  if (std::uint64_t{d.Header.width} * d.Header.height > kMaxPngPixels)
    TooLarge(d.Header.width, d.Header.height);

  const bool indexedOrGreyAlpha = d.Header.color_type == 3 || d.Header.color_type == 4;
  const int flags = (applyTrnsForAll || indexedOrGreyAlpha) ? SPNG_DECODE_TRNS : 0;
  std::size_t size = 0;
  Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size));
  d.Rgba.resize(size);
  Check(spng_decode_image(ctx.get(), d.Rgba.data(), size, SPNG_FMT_RGBA8, flags));
  // Reads the chunks after the image, so a damaged end of file is caught too.
  Check(spng_decode_chunks(ctx.get()));
  RequireCompleteEnd(bytes);

  std::uint32_t gama = 0;
  if (spng_get_gama_int(ctx.get(), &gama) == 0) d.Gamma = gama;
  spng_trns trns{};
  d.HasTrns = spng_get_trns(ctx.get(), &trns) == 0;
  return d;
}

}  // namespace

std::vector<std::uint8_t> GammaTable(std::uint32_t gama) {
  std::vector<std::uint8_t> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  if (gama == 0) return table;
  const double exponent = 1.0 / (2.2 * static_cast<double>(gama) / 100000.0);
  for (int i = 1; i < 255; ++i) {
    const double v = std::pow(i / 255.0, exponent) * 255.0;
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(v));
  }
  return table;
}

void TPngImage::LoadFromFile(const std::filesystem::path& path) {
  Clear();
  std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  LoadFromMemory(bytes);
}

void TPngImage::LoadFromMemory(std::span<const std::uint8_t> bytes) {
  Clear();
  TDecoded d = Decode(bytes, false);
  const std::uint8_t ct = d.Header.color_type;
  if ((ct == 2 || ct == 6) && d.Gamma != 0) {
    const std::vector<std::uint8_t> t = GammaTable(d.Gamma);
    std::uint8_t* p = d.Rgba.data();
    for (std::size_t i = 0, n = d.Rgba.size(); i < n; i += 4) {
      p[i] = t[p[i]];
      p[i + 1] = t[p[i + 1]];
      p[i + 2] = t[p[i + 2]];
    }
  }
  file_.assign(bytes.begin(), bytes.end());
  pixels_ = std::move(d.Rgba);
  width_ = static_cast<std::int32_t>(d.Header.width);
  height_ = static_cast<std::int32_t>(d.Header.height);
  colorType_ = ct;
  bitDepth_ = d.Header.bit_depth;
  interlaced_ = d.Header.interlace_method != 0;
  hasTrns_ = d.HasTrns;
  gamma_ = d.Gamma;
}

void TPngImage::Clear() noexcept {
  file_.clear();
  file_.shrink_to_fit();
  pixels_.clear();
  pixels_.shrink_to_fit();
  rendering_.clear();
  rendering_.shrink_to_fit();
  width_ = height_ = 0;
  colorType_ = bitDepth_ = 0;
  interlaced_ = hasTrns_ = false;
  gamma_ = 0;
}

std::span<const std::uint8_t> TPngImage::Rendering() {
  const bool sameAsRows =
      colorType_ == 3 || colorType_ == 4 || (!hasTrns_ && (gamma_ == 0 || colorType_ == 0));
  if (sameAsRows || Empty()) return pixels_;
  if (rendering_.empty()) rendering_ = Decode(file_, true).Rgba;
  return rendering_;
}

}  // namespace sprconv

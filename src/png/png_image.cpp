#include "png/png_image.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "png/spng_context.h"
#include "sprite/format.h"

namespace sprconv {
namespace {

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

// Opens an input file; its errors are the image's.
TInputFile OpenFile(const std::filesystem::path& path) {
  try {
    return TInputFile(path);
  } catch (const TInputError& e) {
    throw TPngError(e.what());
  }
}

// Bytes of a file's start that CheckStart looks at: the signature and the
// header chunk.
constexpr std::size_t kStartSize = 33;
constexpr std::size_t kSignatureSize = kPngSignature.size();

void CheckSignature(std::span<const std::uint8_t> start) {
  if (!IsPngSignature(start)) throw TPngError("not a PNG file");
}

// Samples a pixel of the colour type has; 4, the most, for a type that is
// none.
std::uint64_t SamplesPerPixel(std::uint8_t colorType) {
  static constexpr std::uint8_t kSamples[7] = {1, 4, 3, 1, 2, 4, 4};
  return colorType < 7 ? kSamples[colorType] : 4;
}

// The header chunk's fields, from the raw bytes of a file's start; false
// when the start holds no header chunk where it belongs.
struct TRawHeader {
  std::uint64_t Width = 0, Height = 0;
  std::uint8_t BitDepth = 0, ColorType = 0;
};
bool RawHeader(std::span<const std::uint8_t> start, TRawHeader& header) {
  if (start.size() < 26 || !std::equal(start.begin() + 12, start.begin() + 16, "IHDR"))
    return false;
  header.Width = ReadBE32(start.data() + 16);
  header.Height = ReadBE32(start.data() + 20);
  header.BitDepth = start[24];
  header.ColorType = start[25];
  return true;
}

// The signature, and the size from the raw header, since the decoder refuses
// some huge sizes itself with a less telling message. start holds the
// file's first kStartSize bytes, or all of a shorter file.
void CheckStart(std::span<const std::uint8_t> start, std::uint64_t maxPixels) {
  CheckSignature(start);
  TRawHeader h;
  if (RawHeader(start, h) && h.Width != 0 && h.Height != 0 && h.Width * h.Height > maxPixels)
    throw TPngTooLarge(h.Width, h.Height, maxPixels);
}

std::string ImageOf(std::uint64_t width, std::uint64_t height) {
  return "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// A file whose image cannot use all of it, refused before it is read.
[[noreturn]] void LongerThanItsImage(std::uint64_t fileSize, std::uint64_t width,
                                     std::uint64_t height) {
  throw TPngError("file of " + std::to_string(fileSize) + " bytes holds more than " +
                  ImageOf(width, height) + " can use");
}

TSpngCtx NewDecoder() {
  TSpngCtx ctx(spng_ctx_new(0));
  if (!ctx) throw std::bad_alloc();
  Check(spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR));
  Check(spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit));
  return ctx;
}

// Reads the header and refuses, before anything is allocated for the pixels,
// an image too large, and one that a file of fileSize bytes (0: unknown)
// cannot hold: deflate packs at most 1032 bytes into one (a run of 258 bytes
// in two bits), so a file that small can never inflate to the image's data.
spng_ihdr ReadHeader(spng_ctx* ctx, std::uint64_t fileSize, std::uint64_t maxPixels) {
  spng_ihdr header{};
  Check(spng_get_ihdr(ctx, &header));
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > maxPixels) throw TPngTooLarge(header.width, header.height, maxPixels);
  const std::uint64_t bits = SamplesPerPixel(header.color_type) * header.bit_depth;
  if (fileSize != 0 && pixels * bits / 8 > 1032 * fileSize + 1024)
    throw TPngError("the file is truncated");
  return header;
}

}  // namespace

std::uint64_t MostPngFileBytes(std::uint64_t width, std::uint64_t height, std::uint8_t bitDepth,
                               std::uint8_t colorType) {
  const std::uint64_t bits = SamplesPerPixel(colorType) * std::min<std::uint8_t>(bitDepth, 16);
  constexpr std::uint64_t kOtherChunks = std::uint64_t{96} << 20;
  constexpr std::uint64_t kMost = std::uint64_t{1} << 56;
  if (width == 0 || height == 0) return kOtherChunks;
  if (width > kMost / height) return UINT64_MAX;
  // Filtered rows: a filter byte and at most one byte of rounding for each
  // row of each interlace pass; the passes have at most 15/8 of the rows + 7.
  const std::uint64_t image = (width * height * bits + 7) / 8 + 4 * height + 16;
  return 2 * image + kOtherChunks;
}

void TPngImage::LoadFromFile(const std::filesystem::path& path, std::uint64_t maxPixels) {
  Clear();
  TPngRowReader reader(path, maxPixels);
  reader.Start();
  LoadFromReader(reader);
}

void TPngImage::LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
  Clear();
  TPngRowReader reader(bytes, maxPixels);
  reader.Start();
  LoadFromReader(reader);
}

void TPngImage::LoadFromReader(TPngRowReader& reader) {
  LoadFromReader(reader, {});
}

void TPngImage::LoadFromReader(TPngRowReader& reader, std::vector<std::uint8_t> pixels) {
  Clear();
  pixels.resize(static_cast<std::size_t>(reader.Width()) *
                static_cast<std::size_t>(reader.Height()) * 4);
  reader.ReadImage(pixels);
  reader.Finish();
  Assign(std::move(pixels), InfoOf(reader));
  colorType_ = reader.ColorType();
  bitDepth_ = reader.BitDepth();
  interlaced_ = reader.Interlaced();
  hasTrns_ = reader.HasTrns();
  gamma_ = reader.Gamma();
}

void TPngImage::Clear() noexcept {
  TRgbaImage::Clear();
  colorType_ = bitDepth_ = 0;
  interlaced_ = hasTrns_ = false;
  gamma_ = 0;
}

TImageInfo InfoOf(const TPngRowReader& reader) {
  const std::uint8_t type = reader.ColorType();
  TImageInfo info;
  info.Width = reader.Width();
  info.Height = reader.Height();
  info.Grey = type == 0 || type == 4;
  info.Opaque = reader.HasTrns() && (type == 0 || type == 2);
  info.Gamma = reader.Gamma();
  return info;
}

}  // namespace sprconv

namespace sprconv {

struct TPngRowReader::TState {
  // The source: an open file, or bytes in memory (File empty), which lie in
  // Data from the start.
  std::optional<TInputFile> File;
  // Bytes not yet handed to the decoder: [Next, End) of Data. For a file,
  // Data is Buffer, which holds Capacity bytes read ahead.
  const std::uint8_t* Data = nullptr;
  std::unique_ptr<std::uint8_t[]> Buffer;
  std::size_t Capacity = 0, Next = 0, End = 0;
  bool ShortRead = false;  // the decoder asked for bytes past the end
  // What has been read from the file, and the most that may be read of it
  // (0 until the header is known); OverLimit once a read would go beyond.
  std::uint64_t Consumed = 0, Limit = 0;
  bool OverLimit = false;
  TSpngCtx Ctx;
  spng_ihdr Header{};
  std::uint32_t Gamma = 0;
  bool HasTrns = false;
  bool Started = false;
  std::uint32_t RowsRead = 0;
  std::size_t RowLength = 0;
  std::unique_ptr<std::uint8_t[]> Row;  // one row, or the whole interlaced image

  // One read from the file of up to size bytes, within the limit: the count,
  // 0 at the end of the file (or at the limit, with OverLimit set), and
  // always 0 for bytes in memory.
  std::size_t ReadFile(std::uint8_t* out, std::size_t size) {
    if (!File) return 0;
    if (Limit != 0) {
      if (Consumed >= Limit) {
        OverLimit = true;
        return 0;
      }
      size = static_cast<std::size_t>(std::min<std::uint64_t>(size, Limit - Consumed));
    }
    const std::size_t n = File->Read(out, size);
    Consumed += n;
    return n;
  }

  // Fills the buffer up to count bytes, or to the end of the file.
  void FillTo(std::size_t count) {
    if (!File) return;
    try {
      while (End < count) {
        const std::size_t n = ReadFile(Buffer.get() + End, Capacity - End);
        if (n == 0) break;
        End += n;
      }
    } catch (const TInputError& e) {
      throw TPngError(e.what());
    }
  }

  // The decoder's reads, served from Data; large ones go straight on.
  // Nothing may be thrown through the decoder.
  static int Read(spng_ctx*, void* user, void* data, std::size_t length) noexcept {
    auto& s = *static_cast<TState*>(user);
    auto* out = static_cast<std::uint8_t*>(data);
    try {
      while (length > 0) {
        if (s.Next == s.End) {
          const bool direct = length >= s.Capacity;
          const std::size_t n =
              s.ReadFile(direct ? out : s.Buffer.get(), direct ? length : s.Capacity);
          if (n == 0) {
            s.ShortRead = true;
            return s.OverLimit ? SPNG_IO_ERROR : SPNG_IO_EOF;
          }
          if (direct) {
            out += n;
            length -= n;
            continue;
          }
          s.Next = 0;
          s.End = n;
        }
        const std::size_t k = std::min(length, s.End - s.Next);
        std::memcpy(out, s.Data + s.Next, k);
        s.Next += k;
        out += k;
        length -= k;
      }
    } catch (...) {
      return SPNG_IO_ERROR;
    }
    return 0;
  }

  // A decoder call's result. Reading past the limit is told as such, and a
  // failure after reading past the end as truncation, whatever the decoder
  // made of it.
  void Check(int err) const {
    if (err == 0) return;
    if (OverLimit)
      throw TPngError("more data than " + ImageOf(Header.width, Header.height) + " can use");
    if (ShortRead) throw TPngError("the file is truncated");
    sprconv::Check(err);
  }

  static constexpr int kFlags = SPNG_DECODE_TRNS;

  // Bytes of the whole image as 8-bit RGBA.
  std::size_t ImageSize() const { return RowLength * Header.height; }
  // The next row of an image that is not interlaced, into out (RowLength
  // bytes). The last row ends the image data: SPNG_EOI.
  void DecodeRow(std::uint8_t* out) const {
    const int err = spng_decode_row(Ctx.get(), out, RowLength);
    if (err != 0 && err != SPNG_EOI) Check(err);
  }
  // The whole of an interlaced image, into out (ImageSize bytes).
  void DecodeWhole(std::uint8_t* out) const {
    Check(spng_decode_image(Ctx.get(), out, ImageSize(), SPNG_FMT_RGBA8, kFlags));
  }

  // Checks the start and reads the header from the source, whose size is
  // size bytes when it is a regular file or memory (sized).
  void Open(std::uint64_t size, bool sized, std::uint64_t maxPixels) {
    // The signature as soon as its bytes are in: from a pipe nothing more is
    // waited for when they are wrong.
    FillTo(kSignatureSize);
    CheckSignature(std::span<const std::uint8_t>(Data, End));
    FillTo(kStartSize);
    CheckStart(std::span<const std::uint8_t>(Data, std::min(End, kStartSize)), maxPixels);
    Ctx = NewDecoder();
    Check(spng_set_png_stream(Ctx.get(), &TState::Read, this));
    Header = ReadHeader(Ctx.get(), size, maxPixels);
    const std::uint64_t most =
        MostPngFileBytes(Header.width, Header.height, Header.bit_depth, Header.color_type);
    if (sized && size > most) LongerThanItsImage(size, Header.width, Header.height);
    Limit = std::max<std::uint64_t>(most, Consumed);
    RowLength = std::size_t{Header.width} * 4;
  }
};

TPngRowReader::TPngRowReader(const std::filesystem::path& path, std::uint64_t maxPixels)
    : TPngRowReader(OpenFile(path), maxPixels) {}

TPngRowReader::TPngRowReader(TInputFile input, std::uint64_t maxPixels)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  const TInputFile& file = s.File.emplace(std::move(input));
  // A small file is read whole at once; a large one, and a pipe, in pieces
  // of 64 KiB.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  s.Capacity = file.IsRegular()
                   ? static_cast<std::size_t>(std::clamp<std::uint64_t>(file.Size(), 4096, kPiece))
                   : kPiece;
  s.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(s.Capacity);
  s.Data = s.Buffer.get();
  s.Open(file.Size(), file.IsRegular(), maxPixels);
}

TPngRowReader::TPngRowReader(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.Data = bytes.data();
  s.Capacity = s.End = bytes.size();
  s.Consumed = bytes.size();
  s.Open(bytes.size(), true, maxPixels);
}

TPngRowReader::~TPngRowReader() = default;

std::optional<TFileVersion> TPngRowReader::FileVersion() const {
  if (!state_->File) return std::nullopt;
  return state_->File->Now();
}

std::int32_t TPngRowReader::Width() const {
  return static_cast<std::int32_t>(state_->Header.width);
}
std::int32_t TPngRowReader::Height() const {
  return static_cast<std::int32_t>(state_->Header.height);
}
std::uint8_t TPngRowReader::ColorType() const {
  return state_->Header.color_type;
}
std::uint8_t TPngRowReader::BitDepth() const {
  return state_->Header.bit_depth;
}
bool TPngRowReader::Interlaced() const {
  return state_->Header.interlace_method != 0;
}
std::uint32_t TPngRowReader::Gamma() const {
  return state_->Gamma;
}
bool TPngRowReader::HasTrns() const {
  return state_->HasTrns;
}

TImageInfo TPngRowReader::Start() {
  TState& s = *state_;
  if (s.Started) throw std::logic_error("TPngRowReader::Start called twice");
  s.Started = true;
  // The chunks before the image data, read here so that their damage is
  // reported and the lookups below read nothing: a lookup after a whole
  // image would read the chunks after it and hide their damage.
  s.Check(spng_decode_chunks(s.Ctx.get()));
  std::uint32_t gama = 0;
  if (spng_get_gama_int(s.Ctx.get(), &gama) == 0) s.Gamma = gama;
  spng_trns trns{};
  s.HasTrns = spng_get_trns(s.Ctx.get(), &trns) == 0;
  // An interlaced image is decoded whole when its first row is asked for.
  if (!Interlaced()) {
    s.Check(spng_decode_image(s.Ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                              TState::kFlags | SPNG_DECODE_PROGRESSIVE));
    s.Row = std::make_unique_for_overwrite<std::uint8_t[]>(s.RowLength);
  }
  return InfoOf(*this);
}

const std::uint8_t* TPngRowReader::NextRow() {
  TState& s = *state_;
  if (!s.Started || s.RowsRead >= s.Header.height)
    throw std::logic_error("TPngRowReader::NextRow outside the image");
  std::uint8_t* row = nullptr;
  if (Interlaced()) {
    if (!s.Row) {
      s.Row = std::make_unique_for_overwrite<std::uint8_t[]>(s.ImageSize());
      s.DecodeWhole(s.Row.get());
    }
    row = s.Row.get() + s.RowsRead * s.RowLength;
  } else {
    row = s.Row.get();
    s.DecodeRow(row);
  }
  ++s.RowsRead;
  return row;
}

void TPngRowReader::ReadImage(std::span<std::uint8_t> image) {
  TState& s = *state_;
  if (!s.Started || s.RowsRead != 0 || image.size() != s.ImageSize())
    throw std::logic_error("TPngRowReader::ReadImage after a row, or of another size");
  if (Interlaced()) {
    s.DecodeWhole(image.data());
  } else {
    for (std::uint32_t y = 0; y < s.Header.height; ++y) s.DecodeRow(image.data() + y * s.RowLength);
  }
  s.RowsRead = s.Header.height;
}

void TPngRowReader::Finish() {
  TState& s = *state_;
  if (!s.Started || s.RowsRead != s.Header.height)
    throw std::logic_error("TPngRowReader::Finish before the last row");
  s.Check(spng_decode_chunks(s.Ctx.get()));
  // The decoder stops at IEND without insisting on its checksum; a file cut
  // inside IEND is truncated all the same.
  if (s.ShortRead) throw TPngError("the file is truncated");
}

}  // namespace sprconv

// The PNG image: decodes a file into 8-bit RGBA rows, the image every
// decoder delivers (TRgbaImage).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/rgba_image.h"
#include "io/input_file.h"
#include "sprite/pixel_limit.h"

namespace sprconv {

class TPngRowReader;

// The 8 bytes every PNG file starts with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                              0x0D, 0x0A, 0x1A, 0x0A};
// Whether bytes start with the PNG signature.
inline bool IsPngSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// A PNG that cannot be read or decoded. The message names the cause.
class TPngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An image with more pixels than the limit it was loaded with: refused from
// its header, before anything is allocated for it.
class TPngTooLarge final : public TPngError, public TPixelLimitExceeded {
 public:
  TPngTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t limit)
      : TPngError(PixelLimitMessage(width, height, limit)),
        TPixelLimitExceeded(width, height, limit) {}
};

// The image as it looks, 8-bit RGBA (TRgbaImage::Pixels): 16-bit samples
// give their high byte, grey of 1, 2 or 4 bits is widened to 8 bits,
// palette colours and transparency (tRNS, grey+alpha) are applied, no gamma
// mapping (the image's info says which gamma the conversion maps).
class TPngImage : public TRgbaImage {
 public:
  // Replaces the image held before, read through a TPngRowReader of the file
  // or the bytes. Throws TPngError on any failure: missing or unreadable
  // file, anything but a regular file (TInputFile), not a PNG, bad checksum,
  // truncated or corrupt data, a file longer than its image can use
  // (MostPngFileBytes), or an image of more than maxPixels pixels
  // (TPngTooLarge). After a failure the image is empty.
  void LoadFromFile(const std::filesystem::path& path, std::uint64_t maxPixels = kDefaultMaxPixels);
  void LoadFromMemory(std::span<const std::uint8_t> bytes,
                      std::uint64_t maxPixels = kDefaultMaxPixels);
  // The whole image from a row reader after its Start (every row, then its
  // Finish): for callers that have read the header first.
  void LoadFromReader(TPngRowReader& reader);
  // The same decoded into buffer's memory (an earlier image's pixels), which
  // is only made as large as the image: nothing is zero-filled that the
  // decoder writes anyway, as far as the buffer reaches.
  void LoadFromReader(TPngRowReader& reader, std::vector<std::uint8_t> buffer);
  void Clear() noexcept;

  // IHDR colour type: 0 grey, 2 truecolour, 3 indexed, 4 grey+alpha, 6 truecolour+alpha.
  std::uint8_t ColorType() const { return colorType_; }
  std::uint8_t BitDepth() const { return bitDepth_; }
  bool Interlaced() const { return interlaced_; }
  // The gAMA value (image gamma x 100000), 0 when the file has none.
  std::uint32_t Gamma() const { return gamma_; }
  // Whether the file has a tRNS chunk.
  bool HasTrns() const { return hasTrns_; }

 private:
  std::uint8_t colorType_ = 0;
  std::uint8_t bitDepth_ = 0;
  bool interlaced_ = false;
  bool hasTrns_ = false;
  std::uint32_t gamma_ = 0;
};

// Decodes a PNG file row by row, top to bottom, without holding the whole
// image: for the conversion of large files straight into sprite buffers, and
// under TPngImage's loads. Each row is Width pixels as TPngImage::Pixels
// describes them. An interlaced image delivers its rows in passes, so it is
// decoded whole at the first row and then handed out row by row.
//
// Read from a pipe (standard input), the signature is checked as soon as its
// 8 bytes are in, and no more is read than an image of the header's size can
// use (MostPngFileBytes); a file (or bytes in memory) longer than that is
// refused at once.
class TPngRowReader final : public TRowStream {
 public:
  // Opens the file and reads its header. Throws TPngError like
  // TPngImage::LoadFromFile: missing or unreadable file, anything but a
  // regular file, not a PNG, bad header, a file longer than its image can
  // use, or an image of more than maxPixels pixels (TPngTooLarge).
  explicit TPngRowReader(const std::filesystem::path& path,
                         std::uint64_t maxPixels = kDefaultMaxPixels);
  // The same for an open input, such as standard input.
  explicit TPngRowReader(TInputFile input, std::uint64_t maxPixels = kDefaultMaxPixels);
  // The same for a file's bytes in memory, which must outlive the reader.
  explicit TPngRowReader(std::span<const std::uint8_t> bytes,
                         std::uint64_t maxPixels = kDefaultMaxPixels);
  ~TPngRowReader() override;
  TPngRowReader(const TPngRowReader&) = delete;
  TPngRowReader& operator=(const TPngRowReader&) = delete;

  std::int32_t Width() const override;
  std::int32_t Height() const override;
  // The version of the file as it is now (nothing for bytes in memory).
  std::optional<TFileVersion> FileVersion() const;
  std::uint8_t ColorType() const;
  std::uint8_t BitDepth() const;
  bool Interlaced() const;

  // Reads the chunks up to the image data; call once before the first row.
  // Returns what the conversion needs to know of the image (InfoOf).
  TImageInfo Start() override;
  // The gAMA value (known after Start), 0 when the file has none.
  std::uint32_t Gamma() const;
  // Whether the file has a tRNS chunk (known after Start).
  bool HasTrns() const;
  // Decodes the next row: Width x 4 bytes, valid until the next call. Throws
  // TPngError when the image data is damaged or truncated.
  const std::uint8_t* NextRow() override;
  // Instead of every NextRow: decodes the whole image straight into image
  // (Width x Height x 4 bytes), without a copy even when it is interlaced.
  void ReadImage(std::span<std::uint8_t> image);
  // After the last row: reads the rest of the file, so that a damaged end
  // (a bad checksum even in IEND) fails here as it fails a whole load.
  void Finish() override;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// What the conversion needs to know of a PNG's values: grey (colour types 0
// and 4) takes no gamma; a tRNS chunk makes no pixel of colour types 0 and
// 2 transparent. For the reader, after its Start.
TImageInfo InfoOf(const TPngRowReader& reader);

// The most bytes a PNG file of an image of this header can need: its image
// data as filtered rows (every interlace pass counted) twice over, for what
// deflate and the chunk frames add, and 96 MiB for the other chunks, which
// the decoder keeps or skips within its own limits. Saturates instead of
// wrapping around.
std::uint64_t MostPngFileBytes(std::uint64_t width, std::uint64_t height, std::uint8_t bitDepth,
                               std::uint8_t colorType);

}  // namespace sprconv

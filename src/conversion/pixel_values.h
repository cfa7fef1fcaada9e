// The rows of an image as the encoders take them: the image's own pixels,
// then the conversion's rule for which values count.
#pragma once

#include <cstdint>
#include <vector>

#include "png/png_image.h"

namespace sprconv {

// What the conversion needs to know of an image besides its rows.
struct TImageInfo {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint8_t ColorType = 0;  // the PNG colour type
  std::uint32_t Gamma = 0;     // the gAMA value, 0 for none
  bool HasTrns = false;
};

TImageInfo InfoOf(const TPngImage& png);

// Rows of an image, top to bottom, as 8-bit R, G, B, A, as the image looks
// (what TPngImage::Row gives). A row stays valid until the next call.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  virtual const std::uint8_t* NextRow() = 0;
};

// The rows of a loaded image.
class TImageRows final : public TRowSource {
 public:
  explicit TImageRows(const TPngImage& png) : png_(png) {}
  const std::uint8_t* NextRow() override { return png_.Row(next_++); }

 private:
  const TPngImage& png_;
  std::int32_t next_ = 0;
};

// The rows of a file decoded row by row (after its Start).
class TStreamRows final : public TRowSource {
 public:
  explicit TStreamRows(TPngRowReader& reader) : reader_(reader) {}
  const std::uint8_t* NextRow() override { return reader_.NextRow(); }

 private:
  TPngRowReader& reader_;
};

// The values the sprite encodes, row by row: the samples (the high byte of
// 16-bit ones), for colour types 2 and 6 mapped through the gamma table of a
// gAMA chunk; a tRNS chunk has no effect on colour types 0 and 2, which are
// opaque; palette and grey+alpha images as they look. Rows that need no
// change are passed on as they are.
class TPixelValues final : public TRowSource {
 public:
  TPixelValues(TRowSource& rows, const TImageInfo& image);
  const std::uint8_t* NextRow() override;

 private:
  TRowSource& rows_;
  std::size_t width_;
  std::vector<std::uint8_t> gamma_;  // empty when no mapping applies
  bool opaque_;                      // alpha set to 255
  std::vector<std::uint8_t> row_;
};

// The values of a whole loaded image, rows top to bottom.
std::vector<std::uint8_t> PixelValuesOf(const TPngImage& png);

// The 256-entry gamma table for a gAMA value: the identity for 0. Entry i is
// (i / 255) ^ (1 / (2.2 x gama / 100000)) x 255, rounded; 0 and 255 stay.
std::vector<std::uint8_t> GammaTable(std::uint32_t gama);

}  // namespace sprconv

// The rows of an image as the encoders take them: the image's own pixels,
// then the conversion's rule for which values count.
#pragma once

#include <cstdint>
#include <vector>

#include "png/png_image.h"
#include "sprite/sprite_types.h"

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
// The same of a file being decoded row by row, after the reader's Start
// (which reads the chunks that come before the image data).
TImageInfo InfoOf(const TPngRowReader& reader);

// Rows of an image, top to bottom, as 8-bit R, G, B, A, as the image looks
// (what TPngImage::Row gives). A row stays valid until the next call.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  virtual const std::uint8_t* NextRow() = 0;
};

// The rows of a loaded image, or of the part of it whose top left pixel is
// (left, top).
class TImageRows final : public TRowSource {
 public:
  explicit TImageRows(const TPngImage& png, std::int32_t left = 0, std::int32_t top = 0)
      : png_(png), left_(static_cast<std::size_t>(left) * 4), next_(top) {}
  const std::uint8_t* NextRow() override { return png_.Row(next_++) + left_; }

 private:
  const TPngImage& png_;
  std::size_t left_;
  std::int32_t next_;
};

// The rows of a file decoded row by row (after its Start).
class TStreamRows final : public TRowSource {
 public:
  explicit TStreamRows(TPngRowReader& reader) : reader_(reader) {}
  const std::uint8_t* NextRow() override { return reader_.NextRow(); }

 private:
  TPngRowReader& reader_;
};

// What decides which pixels count as transparent.
struct TTransparency {
  std::int32_t ColourKey = kNoColourKey;  // $RRGGBB of the image that becomes transparent
  std::uint8_t Threshold = 1;             // alpha below this becomes 0
};

// The transparency the options ask for: the threshold applies to a bitmask
// and to no mask, not to an alpha mask, which keeps every alpha value.
TTransparency TransparencyOf(const TConvertOptions& options);

// The values the sprite encodes, row by row: the samples (the high byte of
// 16-bit ones) or the palette's colours, for colour types 2, 3 and 6 mapped
// through the gamma table of a gAMA chunk (grey never is); a tRNS chunk has
// no effect on colour types 0 and 2, which are opaque, and gives palette
// entries their alpha. Then the transparency:
// pixels of the colour key (as the image shows them) and pixels whose alpha
// is below the threshold get alpha 0. Rows that need no change are passed on
// as they are.
class TPixelValues final : public TRowSource {
 public:
  TPixelValues(TRowSource& rows, const TImageInfo& image, const TTransparency& transparency = {});
  const std::uint8_t* NextRow() override;

 private:
  TRowSource& rows_;
  std::size_t width_;
  std::vector<std::uint8_t> gamma_;  // empty when no mapping applies
  bool opaque_;                      // alpha set to 255
  TTransparency transparency_;
  std::vector<std::uint8_t> row_;
};

// The values of a whole loaded image, rows top to bottom.
std::vector<std::uint8_t> PixelValuesOf(const TPngImage& png,
                                        const TTransparency& transparency = {});

// The 256-entry gamma table for a gAMA value: the identity for 0. Entry i is
// (i / 255) ^ (1 / (2.2 x gama / 100000)) x 255, rounded; 0 and 255 stay.
std::vector<std::uint8_t> GammaTable(std::uint32_t gama);

}  // namespace sprconv

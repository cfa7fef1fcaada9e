// The rows of an image as the encoders take them: the image's own pixels,
// then the conversion's rule for which values count.
#pragma once

#include <cstdint>
#include <vector>

#include "image/rgba_image.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// What decides which pixels count as transparent.
struct TTransparency {
  std::int32_t ColourKey = kNoColourKey;  // $RRGGBB of the image that becomes transparent
  std::uint8_t Threshold = 1;             // alpha below this becomes 0
};

// Of the values of an image: how many pixels show (alpha above 0) and how
// many of them are partly transparent (alpha below 255), which a bitmask or
// no mask shows fully opaque.
struct TAlphaShare {
  std::uint64_t Shown = 0;
  std::uint64_t Soft = 0;
  TAlphaShare& operator+=(const TAlphaShare& other) {
    Shown += other.Shown;
    Soft += other.Soft;
    return *this;
  }
};

// The transparency the options ask for: the threshold applies to a bitmask
// and to no mask, not to an alpha mask, which keeps every alpha value.
TTransparency TransparencyOf(const TConvertOptions& options);

// The values the sprite encodes, row by row: the image's colours as it
// looks, mapped through the gamma table of its gamma unless they are grey
// (for a PNG: the samples, the high byte of 16-bit ones, or the palette's
// colours, with the gAMA chunk's gamma), every pixel opaque where the image
// says so (a tRNS chunk of colour types 0 and 2). Then the transparency:
// pixels of the colour key (as the image shows them) and pixels whose alpha
// is below the threshold get alpha 0. Rows that need no change are passed on
// as they are. With share, the values' alphas are counted into it as the
// rows go by.
class TPixelValues final : public TRowSource {
 public:
  TPixelValues(TRowSource& rows, const TImageInfo& image, const TTransparency& transparency = {},
               TAlphaShare* share = nullptr);
  const std::uint8_t* NextRow() override;

 private:
  // The next row's values.
  const std::uint8_t* Values();

  TAlphaShare* share_;
  TRowSource& rows_;
  std::size_t width_;
  std::vector<std::uint8_t> gamma_;  // empty when no mapping applies
  bool opaque_;                      // alpha set to 255
  TTransparency transparency_;
  std::vector<std::uint8_t> row_;
};

// The values of a whole loaded image, rows top to bottom.
std::vector<std::uint8_t> PixelValuesOf(const TRgbaImage& image,
                                        const TTransparency& transparency = {});

// The 256-entry gamma table for a gAMA value: the identity for 0. Entry i is
// (i / 255) ^ (1 / (2.2 x gama / 100000)) x 255, rounded; 0 and 255 stay.
std::vector<std::uint8_t> GammaTable(std::uint32_t gama);

}  // namespace sprconv

// The versions of a sprite for screens in QL colour mode 4 and 8 (the forms
// $0100 and $0101), which show no high-colour sprite.
#pragma once

#include <cstdint>

#include "conversion/pixel_values.h"
#include "conversion/sprite_builder.h"

namespace sprconv {

// Builds the QL version (qlMode cmQL4 or cmQL8) of an image from its rows as it
// looks. Every pixel becomes the nearest of the mode's colours by plain
// distance in RGB (with options.Dither, its error spread as in the
// high-colour modes); the mask is a bitmask, opaque where alpha reaches
// options.AlphaThreshold (after the colour key); nothing is packed. A mode 8
// pixel is two units wide: the image is shown at half width, every pair of
// pixels averaged (by alpha), and the width field is even. The origin is
// the one given, in the units of the width.
TSprite BuildQLSprite(TRowSource& rows, const TImageInfo& image, TColourMode qlMode,
                      const TConvertOptions& options, std::int32_t originX, std::int32_t originY);

}  // namespace sprconv

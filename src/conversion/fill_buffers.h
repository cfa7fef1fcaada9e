// Encoding of the decoded image into pixel items and mask items.
#pragma once

#include <cstdint>
#include <span>

#include "conversion/convert_error.h"
#include "png/png_image.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// Fills pixels and mask from the image as the layout describes and sets
// PixelSize and MaskSize. The buffers must hold at least Height rows of
// PixelStride and MaskStride bytes. Throws TConvertError("Image format not
// supported") for colour types other than 0, 2 and 6, before writing a byte,
// unless expandIndexed is set: then palette and grey+alpha images are encoded
// from their RGBA rendering like a colour type 6 image.
void FillBuffers(std::span<std::uint8_t> pixels, std::span<std::uint8_t> mask,
                 TSpriteLayout& layout, const TPngImage& png, bool expandIndexed = false);

}  // namespace sprconv

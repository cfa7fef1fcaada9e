// Encoding of the decoded image into pixel items and mask items.
#pragma once

#include <cstdint>
#include <span>

#include "conversion/pixel_values.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// Fills pixels and mask from the image's rows (imageHeight rows of imageWidth
// pixels, the values the encoders take: TPixelValues) as the layout
// describes, and sets PixelSize and MaskSize to the unpacked sizes. The
// image lies at the sprite's top left; sprite positions beyond it (the room a
// shadow adds) are fully transparent black. Every byte of the blocks'
// UnpackedPixelSize and UnpackedMaskSize is written, pads included. The
// buffers must hold that much (std::invalid_argument otherwise).
// With dither, in modes 16 and 32 each pixel's colour error (against the
// colour the system shows for its item) is spread to its neighbours as
// Floyd and Steinberg do, row by row in alternate directions; fully
// transparent pixels neither take nor pass error. Mode 64 is exact.
void FillBuffers(std::span<std::uint8_t> pixels, std::span<std::uint8_t> mask,
                 TSpriteLayout& layout, TRowSource& rows, std::int32_t imageWidth,
                 std::int32_t imageHeight, bool dither = false);

}  // namespace sprconv

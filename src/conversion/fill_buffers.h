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

// Whether FillBuffers encodes images of this colour type.
bool CanFillFrom(std::uint8_t colorType, bool expandIndexed);

// The work of FillBuffers one image row at a time, for images decoded row by
// row: the same bytes in the same places. The encoder for the layout's mode
// and mask is chosen once, here.
class TRowEncoder {
 public:
  // The buffers must hold at least Height rows of PixelStride and MaskStride
  // bytes (std::invalid_argument otherwise). Rows are the image's rows as
  // TPngImage::Row gives them, imageWidth pixels of R, G, B, A each.
  TRowEncoder(std::span<std::uint8_t> pixels, std::span<std::uint8_t> mask,
              const TSpriteLayout& layout, std::int32_t imageWidth, std::int32_t imageHeight);

  // Encodes the next image row, top to bottom.
  void PutRow(const std::uint8_t* rgba);
  // After the last image row: fills the sprite rows left (the room a shadow
  // adds) and sets PixelSize and MaskSize of layout.
  void Finish(TSpriteLayout& layout);

  using TEncodeRow = void (*)(const std::uint8_t* rgba, std::int32_t count, std::uint8_t* pixels,
                              std::uint8_t* mask);

 private:
  void PutEmptyRow();

  TEncodeRow encode_ = nullptr;
  std::uint8_t* pixels_;
  std::uint8_t* mask_;
  std::size_t pixelStride_;
  std::size_t maskStride_;
  std::int32_t spriteHeight_;
  std::int32_t imageHeight_;
  std::int32_t imageColumns_;                 // image columns inside the sprite
  std::size_t pixelLead_, maskLead_;          // bytes left of the image in a row
  std::size_t pixelImageEnd_, maskImageEnd_;  // where the image's bytes end
  std::size_t pixelUsed_, maskUsed_;          // bytes of a row, pad included
  std::int32_t imageY_;
  std::int32_t row_ = 0;       // next sprite row
  std::int32_t imageRow_ = 0;  // next image row
};

}  // namespace sprconv

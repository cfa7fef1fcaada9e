/*
 * Each call takes one image row, encodes it into sprite pixels and mask, blends the shadow into a
 * copy of that mask and decodes both to R, G, B, A. Rows come strictly from the top down, because
 * a row's shadow is made from the three mask rows encoded before it.
 */
#include "conversion/shown_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "conversion/shadow.h"
#include "conversion/sprite_builder.h"
#include "reading/sprite_reader.h"

namespace sprconv {

// Members initialise in declaration order: layout_ comes first, so refused options throw before a
// buffer is sized.
TShownSpriteRows::TShownSpriteRows(TRowSource& rows, const TImageInfo& image,
                                   const TConvertOptions& options)
    : layout_(LayOutSprite(image.Width, image.Height, options)),
      imageHeight_(image.Height),
      shadow_(options.Shadow),
      values_(rows, image, TransparencyOf(options)),
      encoder_(layout_, image.Width, options.Dither),
      pixelRow_(static_cast<std::size_t>(layout_.PixelStride)),
      maskRow_(layout_.MaskMode == mmSolid ? 0 : static_cast<std::size_t>(layout_.MaskStride)),
      shown_(static_cast<std::size_t>(layout_.Width) * 4),
      encoded_(shadow_ ? maskRow_.size() * 4 : 0) {}

const std::uint8_t* TShownSpriteRows::NextRow() {
  if (y_ >= layout_.Height) throw std::logic_error("TShownSpriteRows: more rows than the sprite");
  const std::size_t stride = maskRow_.size();
  // Row y of the mask as encoded, before its shadow.
  const auto encoded = [&](std::int32_t y) -> std::uint8_t* {
    // Row 9 takes slot 1 while rows 6 to 8 sit in slots 2, 3 and 0, so a new row overwrites only
    // row y - 4, which is no longer read.
    return y < 0 ? nullptr : encoded_.data() + static_cast<std::size_t>(y % 4) * stride;
  };
  std::uint8_t* mask = shadow_ ? encoded(y_) : maskRow_.data();
  if (y_ < imageHeight_) {
    encoder_.EncodeRow(values_.NextRow(), pixelRow_.data(), mask);
  } else {
    std::fill(pixelRow_.begin(), pixelRow_.end(), 0);
    std::fill_n(mask, stride, 0);
  }
  if (shadow_) {
    // The shadow goes into a copy, since the next three rows need this one without it.
    std::memcpy(maskRow_.data(), mask, stride);
    AddShadowRow(maskRow_.data(), {encoded(y_ - 3), encoded(y_ - 2), encoded(y_ - 1)},
                 layout_.Width);
  }
  DecodeSpriteRow(layout_.Mode, layout_.MaskMode, pixelRow_.data(), maskRow_.data(),
                  static_cast<std::size_t>(layout_.Width), shown_.data());
  ++y_;
  return shown_.data();
}

}  // namespace sprconv

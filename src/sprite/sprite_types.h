// The records shared by every stage of a conversion: the user's options, the
// layout of the sprite under construction and the sprite flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sprite/block_memory.h"
#include "sprite/pixel_limit.h"

namespace sprconv {

// Kind of mask stored after the pixel data. Held in 8 bits, values fixed.
enum TMaskMode : std::uint8_t {
  mmBitmask = 0,  // per pixel an all-$FF or all-$00 item of the pixel item's size
  mmAlpha = 1,    // per pixel one alpha byte, rows without pad
  mmSolid = 2,    // no mask data
};

// Sprite flags, the low byte of the second header word.
inline constexpr std::uint8_t sfAlphaMask = 0x20;
inline constexpr std::uint8_t sfPixelsRLE = 0x40;
inline constexpr std::uint8_t sfMaskRLE = 0x80;

// Stride of a packed block: it has no rows, and no byte position inside a
// buffer reaches this value, so row-end tests never fire inside packed data.
inline constexpr std::int32_t kPackedStride = 0x0FFFFFFF;

// The user's choices for one conversion. Texts are UTF-8, passed as typed.
struct TConvertOptions {
  std::int32_t ColourMode = 32;  // 16, 32 or 64
  bool Binary = true;            // binary sprite file; false: assembler source
  bool UnderscoreSeparator = false;
  TMaskMode MaskMode = mmAlpha;
  std::string SpriteName;  // empty: derived from the file name
  std::string OriginXText = "0";
  std::string OriginYText = "0";
  bool RLE = true;
  bool Shadow = false;
  // Images of more pixels are refused before they are decoded.
  std::uint64_t MaxPixels = kDefaultMaxPixels;
};

// The sprite under construction.
struct TSpriteLayout {
  std::int32_t Mode = 32;  // 16, 32 or 64
  std::int32_t FormatWord = 0x0220;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t OriginX = 0;
  std::int32_t OriginY = 0;
  std::int32_t ImageX = 0;
  std::int32_t ImageY = 0;
  std::int32_t BytesPerPixel = 2;
  std::int32_t PixelSize = 0;  // valid bytes at the start of the pixel buffer
  std::int32_t MaskSize = 0;   // valid bytes at the start of the mask buffer
  std::int32_t PixelPad = 0;
  std::int32_t MaskPad = 0;
  std::int32_t PixelStride = 0;
  std::int32_t MaskStride = 0;
  bool PixelsPacked = false;
  bool MaskPacked = false;
  TMaskMode MaskMode = mmAlpha;
  std::uint8_t Flags = 0;
};

// A finished sprite: the layout and its two data blocks, each holding exactly
// PixelSize and MaskSize valid bytes at its start.
struct TSprite {
  TSpriteLayout Layout;
  TBlock Pixels;
  TBlock Mask;
};

// Size in bytes of one pixel item in a colour mode: 1, 2 or 4.
constexpr std::int32_t BytesPerPixelOfMode(std::int32_t mode) {
  return mode == 16 ? 1 : mode == 32 ? 2 : 4;
}

}  // namespace sprconv

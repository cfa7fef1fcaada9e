// The records shared by every stage of a conversion: the user's options and
// the layout of the sprite under construction.
#pragma once

#include <cstdint>
#include <string>

#include "sprite/format.h"
#include "sprite/modes.h"
#include "sprite/pixel_limit.h"

namespace sprconv {

// An origin coordinate that stands for the centre of the image.
inline constexpr std::int32_t kCentreOrigin = -1;
// No colour becomes transparent.
inline constexpr std::int32_t kNoColourKey = -1;

// The user's choices for one conversion. Texts are UTF-8, passed as typed.
struct TConvertOptions {
  TColourMode ColourMode = cm32;  // a high-colour mode
  bool Binary = true;             // binary sprite file; false: assembler source
  bool UnderscoreSeparator = false;
  TMaskMode MaskMode = mmAlpha;
  std::string SpriteName;  // empty: derived from the file name
  // The origin; kCentreOrigin (-1) means the image's centre. Front ends read
  // typed texts with ParseOriginText (ParseOriginTexts for a pair).
  std::int32_t OriginX = 0;
  std::int32_t OriginY = 0;
  bool RLE = true;
  bool Shadow = false;
  // With a bitmask or no mask, a pixel whose alpha is below this counts as
  // fully transparent (1: only alpha 0 does).
  std::uint8_t AlphaThreshold = 1;
  // Pixels of exactly this colour, $RRGGBB as the image shows it, become
  // fully transparent before anything else; kNoColourKey for none.
  std::int32_t TransparentColour = kNoColourKey;
  // Modes 16 and 32: Floyd-Steinberg error diffusion (serpentine), the error
  // measured against the colour the system shows for each item.
  bool Dither = false;
  // Images of more pixels are refused before they are decoded.
  std::uint64_t MaxPixels = kDefaultMaxPixels;
};

// The sprite under construction.
struct TSpriteLayout {
  TColourMode Mode = cm32;
  std::int32_t FormatWord = TraitsOf(cm32).FormatWord;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t OriginX = 0;
  std::int32_t OriginY = 0;
  std::int32_t BytesPerPixel = 2;
  std::int32_t PixelSize = 0;  // valid bytes at the start of the pixel block
  std::int32_t MaskSize = 0;   // valid bytes at the start of the mask block
  // The blocks' lengths as rows: Height x PixelStride and Height x MaskStride
  // (0 without a mask), also once a block is packed.
  std::int32_t UnpackedPixelSize = 0;
  std::int32_t UnpackedMaskSize = 0;
  // The rows: zero bytes after each row, bytes from one row to the next.
  std::int32_t PixelPad = 0;
  std::int32_t MaskPad = 0;
  std::int32_t PixelStride = 0;
  std::int32_t MaskStride = 0;
  bool PixelsPacked = false;  // the pixel block is an RLE block without rows
  bool MaskPacked = false;
  TMaskMode MaskMode = mmAlpha;
  std::uint8_t Flags = 0;
  // The dynamic version (header byte 2): the frames of an animated pointer
  // carry increasing versions; 0 for a still sprite.
  std::uint8_t Version = 0;
};

}  // namespace sprconv

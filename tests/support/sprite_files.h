// Sprite files built byte by byte for tests, and the worked examples of the
// binary file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bytes.h"

namespace sctest {

// A sprite file of one sprite, field by field. Pointers not given lay out
// the file as SMSQ/E sprites usually are: the pixel block right behind the
// header, the mask block right behind it (no mask pointer when Solid), no
// next sprite. Each pointer is relative to its own field.
struct TSpriteParts {
  std::uint16_t FormatWord = 0x0220;
  std::uint16_t Control = 0;  // the version byte, then the control byte (the flags)
  std::uint16_t Width = 1;
  std::uint16_t Height = 1;
  std::int16_t OriginX = 0;
  std::int16_t OriginY = 0;
  std::optional<std::uint32_t> PixelPointer{};
  std::optional<std::uint32_t> MaskPointer{};
  std::optional<std::uint32_t> NextPointer{};
  TBytes Pixels{};
  TBytes Mask{};
  bool Solid = false;
};

// The 24 bytes of the header alone.
TBytes SpriteHeader(const TSpriteParts& parts);
// The header, the pixel block, then the mask block.
TBytes BuildSpriteFile(const TSpriteParts& parts);

// An RLE block: "RLE", the item size digit and the unpacked length, then the
// groups (as bytes, or as hex text).
TBytes RleBlock(int itemSize, std::uint32_t unpackedLength, const TBytes& groups);
TBytes RleBlock(int itemSize, std::uint32_t unpackedLength, const std::string& hexGroups);

// The worked examples of the binary file and the pictures they hold: a 2 x 1
// sprite in mode 32 with an alpha mask, opaque white and black at alpha 128;
// and 16 opaque white pixels, both blocks packed.
inline const TBytes kAlphaExample = FromHex(
    "02 20 00 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 00 FF FF 00 00 FF 80");
inline const TBytes kAlphaExampleRgba = FromHex("FF FF FF FF 00 00 00 80");
inline const TBytes kPackedExample = FromHex(
    "02 20 00 E0 00 10 00 01 00 00 00 00 00 00 00 0C 00 00 00 14 00 00 00 00 "
    "52 4C 45 32 00 00 00 20 F1 FF FF 00 52 4C 45 31 00 00 00 10 F1 FF");
inline const TBytes kPackedExampleRgba = TBytes(16 * 4, 0xFF);

// The worked example of shared blocks: an animated chain of five 2 x 1
// sprites in mode 32 with alpha masks, versions 2, 4, 6, 8 and 10. Sprite 0
// is white and red at alpha FF FF, sprite 1 blue and blue at FF 80; sprite 2
// repeats sprite 0 and stores nothing but its header; sprite 3 has sprite
// 0's pixels and sprite 1's mask; sprite 4 sprite 1's pixels and a mask of
// its own (00 FF), stored right behind its header. Headers at 0, 30, 60, 84
// and 108; each pointer counts from its own field (at 12, 16 and 20 in a
// header), so those into earlier sprites are negative: 24 - 72 = -48
// ($FFFFFFD0), 28 - 76, 24 - 96 = -72 ($FFFFFFB8), 58 - 100 = -42
// ($FFFFFFD6), 54 - 120 = -66 ($FFFFFFBE). 134 bytes.
inline const TBytes kSharedChainExample = FromHex(
    "02 20 02 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
    "FF FF 00 F8 FF FF "
    "02 20 04 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
    "1F 00 1F 00 FF 80 "
    "02 20 06 20 00 02 00 01 00 00 00 00 FF FF FF D0 FF FF FF D0 00 00 00 04 "
    "02 20 08 20 00 02 00 01 00 00 00 00 FF FF FF B8 FF FF FF D6 00 00 00 04 "
    "02 20 0A 20 00 02 00 01 00 00 00 00 FF FF FF BE 00 00 00 08 00 00 00 00 "
    "00 FF");
// The same five sprites each stored whole: 150 bytes.
inline const TBytes kSharedChainWhole = FromHex(
    "02 20 02 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
    "FF FF 00 F8 FF FF "
    "02 20 04 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
    "1F 00 1F 00 FF 80 "
    "02 20 06 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
    "FF FF 00 F8 FF FF "
    "02 20 08 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
    "FF FF 00 F8 FF 80 "
    "02 20 0A 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 00 "
    "1F 00 1F 00 00 FF");

}  // namespace sctest

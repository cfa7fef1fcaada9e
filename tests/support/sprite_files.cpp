/*
 * Lays out sprite files as a 24-byte header followed by the pixel and mask blocks, working out the
 * pointers a test leaves unset.
 */
#include "sprite_files.h"

namespace sctest {

TBytes SpriteHeader(const TSpriteParts& parts) {
  // The mask starts at 24 plus the pixel bytes and its pointer field sits at 16, hence the 8: 4
  // pixel bytes give 12, as in kAlphaExample.
  const auto laidOutMask = static_cast<std::uint32_t>(parts.Solid ? 0 : parts.Pixels.size() + 8);
  TBytes header(24, 0);
  PutWord(header, 0, parts.FormatWord);
  PutWord(header, 2, parts.Control);
  PutWord(header, 4, parts.Width);
  PutWord(header, 6, parts.Height);
  PutWord(header, 8, static_cast<std::uint16_t>(parts.OriginX));
  PutWord(header, 10, static_cast<std::uint16_t>(parts.OriginY));
  PutLong(header, 12, parts.PixelPointer.value_or(12));
  PutLong(header, 16, parts.MaskPointer.value_or(laidOutMask));
  PutLong(header, 20, parts.NextPointer.value_or(0));
  return header;
}

TBytes BuildSpriteFile(const TSpriteParts& parts) {
  return Concat({SpriteHeader(parts), parts.Pixels, parts.Mask});
}

// The item size becomes one character, so it must lie within 0 to 9; unpackedLength is not
// compared with the groups.
TBytes RleBlock(int itemSize, std::uint32_t unpackedLength, const TBytes& groups) {
  return Concat(
      {{'R', 'L', 'E', static_cast<std::uint8_t>('0' + itemSize)}, Be32(unpackedLength), groups});
}

TBytes RleBlock(int itemSize, std::uint32_t unpackedLength, const std::string& hexGroups) {
  return RleBlock(itemSize, unpackedLength, FromHex(hexGroups));
}

}  // namespace sctest

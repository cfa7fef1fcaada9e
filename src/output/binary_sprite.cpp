#include "output/binary_sprite.h"

namespace sprconv {

void WriteWord(TStream& stream, std::int32_t value) {
  std::uint8_t bytes[2];
  PutBE16(bytes, static_cast<std::uint32_t>(value));
  stream.Write(bytes, sizeof bytes);
}

void WriteLong(TStream& stream, std::int32_t value) {
  std::uint8_t bytes[4];
  PutBE32(bytes, static_cast<std::uint32_t>(value));
  stream.Write(bytes, sizeof bytes);
}

void WriteBinarySprite(TStream& stream, const TSpriteLayout& layout,
                       std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask) {
  WriteWord(stream, layout.FormatWord);
  WriteWord(stream, layout.Flags);
  WriteWord(stream, layout.Width);
  WriteWord(stream, layout.Height);
  WriteWord(stream, layout.OriginX);
  WriteWord(stream, layout.OriginY);
  // Pointers count from their own fields: the pixel block follows the header,
  // the mask block the pixel block; no further sprite is chained.
  WriteLong(stream, kSpriteHeaderSize - kPixelPointerField);
  WriteLong(stream, layout.MaskMode == mmSolid
                        ? 0
                        : kSpriteHeaderSize + layout.PixelSize - kMaskPointerField);
  WriteLong(stream, 0);
  stream.Write(pixels.first(static_cast<std::size_t>(layout.PixelSize)));
  stream.Write(mask.first(static_cast<std::size_t>(layout.MaskSize)));
}

}  // namespace sprconv

#include "output/binary_sprite.h"

namespace sprconv {

void WriteWord(TStream& stream, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  stream.Write(bytes, sizeof bytes);
}

void WriteLong(TStream& stream, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24),
                                 static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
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
  // Pointers count from their own position: 12 + 12 is the pixel block, and
  // 16 + PixelSize + 8 the mask block.
  WriteLong(stream, 12);
  WriteLong(stream, layout.MaskMode == mmSolid ? 0 : layout.PixelSize + 8);
  WriteLong(stream, 0);
  stream.Write(pixels.first(static_cast<std::size_t>(layout.PixelSize)));
  stream.Write(mask.first(static_cast<std::size_t>(layout.MaskSize)));
}

}  // namespace sprconv

/*
 * Serialises sprites as big-endian header fields followed by their raw pixel and mask bytes.
 * Single sprites and chain members both go through WriteMember, which emits everything front to
 * back, so each pointer is computed from the layout's sizes before the blocks are written.
 * ChainMemberLength supplies both the next-sprite pointer and the padding decision, which keeps
 * the two in step.
 */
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

std::int64_t ChainMemberLength(const TSpriteLayout& layout, bool last) {
  const std::int64_t length = std::int64_t{kSpriteHeaderSize} + layout.PixelSize + layout.MaskSize;
  // Rounds up to even: 24 + 5 + 0 = 29 becomes 30, while 30 stays 30.
  return last ? length : (length + 1) / 2 * 2;
}

namespace {

void WriteMember(TStream& stream, const TChainSprite& member, std::int32_t nextPointer) {
  const TSpriteLayout& layout = *member.Layout;
  WriteWord(stream, layout.FormatWord);
  // Version takes the high byte, so Flags must fit in 8 bits or it would spill into it: 1 and 2
  // give $0102.
  WriteWord(stream, layout.Version << 8 | layout.Flags);
  WriteWord(stream, layout.Width);
  WriteWord(stream, layout.Height);
  WriteWord(stream, layout.OriginX);
  WriteWord(stream, layout.OriginY);
  // Pointers count from their own fields: the pixel block follows the header,
  // the mask block the pixel block.
  WriteLong(stream, kSpriteHeaderSize - kPixelPointerField);
  WriteLong(stream, layout.MaskMode == mmSolid
                        ? 0
                        : kSpriteHeaderSize + layout.PixelSize - kMaskPointerField);
  WriteLong(stream, nextPointer);
  // The span must hold at least PixelSize bytes, as first() does not check; bytes beyond that are
  // not written.
  stream.Write(member.Pixels.first(static_cast<std::size_t>(layout.PixelSize)));
  stream.Write(member.Mask.first(static_cast<std::size_t>(layout.MaskSize)));
}

}  // namespace

void WriteBinarySprite(TStream& stream, const TSpriteLayout& layout,
                       std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask) {
  WriteMember(stream, {&layout, pixels, mask, {}}, 0);
}

void WriteBinaryChainMember(TStream& stream, const TChainSprite& sprite, bool last) {
  const std::int64_t length = ChainMemberLength(*sprite.Layout, last);
  // The length includes the pad byte, so the pointer lands on the next header, not on the padding.
  WriteMember(stream, sprite, last ? 0 : static_cast<std::int32_t>(length - kNextPointerField));
  const std::int64_t written =
      std::int64_t{kSpriteHeaderSize} + sprite.Layout->PixelSize + sprite.Layout->MaskSize;
  if (length > written) {
    const std::uint8_t pad = 0;
    stream.Write(&pad, 1);
  }
}

void WriteBinaryChain(TStream& stream, std::span<const TChainSprite> chain) {
  for (std::size_t i = 0; i < chain.size(); ++i)
    WriteBinaryChainMember(stream, chain[i], i + 1 == chain.size());
}

}  // namespace sprconv

/*
 * Writes sprites big-endian, alone or chained, through one routine that puts out the header words,
 * three pointers and then the blocks the sprite stores. Pointers count from the field that holds
 * them, so only shared blocks need file offsets. WriteBinaryChain works these out from the
 * computed lengths, not from the stream, so the length functions must agree with what is written.
 */
#include "output/binary_sprite.h"

#include <cstdint>
#include <stdexcept>

namespace sprconv {

void WriteWord(TStream& stream, std::int32_t value) {
  std::uint8_t bytes[2];
  // A negative value goes out in two's complement: -3 as $FFFD.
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
  // Rounds up to even: 29 becomes 30, and 30 stays.
  return last ? length : (length + 1) / 2 * 2;
}

namespace {

// The header and the blocks the sprite stores, without a pad.
std::int64_t StoredLength(const TChainSprite& sprite) {
  const TSpriteLayout& layout = *sprite.Layout;
  return std::int64_t{kSpriteHeaderSize} + (sprite.PixelsAt ? 0 : layout.PixelSize) +
         (sprite.MaskAt ? 0 : layout.MaskSize);
}

// A pointer from the field at that offset to a block at target.
std::int32_t PointerTo(std::int64_t target, std::int64_t field) {
  // Subtracted in 64 bits so that the check sees the true distance. A block at 24 and a field at
  // 112 give -88.
  const std::int64_t pointer = target - field;
  if (pointer < INT32_MIN || pointer > INT32_MAX)
    throw std::invalid_argument("a shared block lies too far back for a 32-bit pointer");
  return static_cast<std::int32_t>(pointer);
}

void WriteMember(TStream& stream, const TChainSprite& member, std::int32_t nextPointer) {
  const TSpriteLayout& layout = *member.Layout;
  WriteWord(stream, layout.FormatWord);
  WriteWord(stream, layout.Version << 8 | layout.Flags);
  WriteWord(stream, layout.Width);
  WriteWord(stream, layout.Height);
  WriteWord(stream, layout.OriginX);
  WriteWord(stream, layout.OriginY);
  // Pointers count from their own fields: a stored pixel block follows the
  // header, a stored mask block what the sprite stores before it; a shared
  // block lies back where an earlier sprite stored it.
  const std::int64_t at = member.Offset;
  WriteLong(stream, member.PixelsAt ? PointerTo(member.PixelsAt->Offset, at + kPixelPointerField)
                                    : kSpriteHeaderSize - kPixelPointerField);
  // With 100 stored pixel bytes the mask starts at 124, and its field at 16 holds 108; with shared
  // pixels it starts at 24 and the field holds 8.
  const std::int32_t maskAfter = kSpriteHeaderSize + (member.PixelsAt ? 0 : layout.PixelSize);
  WriteLong(stream, layout.MaskMode == mmSolid ? 0
                    : member.MaskAt ? PointerTo(member.MaskAt->Offset, at + kMaskPointerField)
                                    : maskAfter - kMaskPointerField);
  WriteLong(stream, nextPointer);
  // Each span must hold at least the bytes its layout size names, as first does not shorten the
  // count.
  if (!member.PixelsAt)
    stream.Write(member.Pixels.first(static_cast<std::size_t>(layout.PixelSize)));
  if (!member.MaskAt) stream.Write(member.Mask.first(static_cast<std::size_t>(layout.MaskSize)));
}

}  // namespace

std::int64_t ChainMemberLength(const TChainSprite& sprite, bool last) {
  const std::int64_t length = StoredLength(sprite);
  return last ? length : (length + 1) / 2 * 2;
}

void WriteBinarySprite(TStream& stream, const TSpriteLayout& layout,
                       std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask) {
  WriteMember(stream, {&layout, pixels, mask, {}}, 0);
}

void WriteBinaryChainMember(TStream& stream, const TChainSprite& sprite, bool last) {
  const std::int64_t length = ChainMemberLength(sprite, last);
  // The length includes the pad, so the pointer lands on the next header: 29 stored bytes give 30
  // - 20 = 10.
  WriteMember(stream, sprite, last ? 0 : static_cast<std::int32_t>(length - kNextPointerField));
  if (length > StoredLength(sprite)) {
    const std::uint8_t pad = 0;
    stream.Write(&pad, 1);
  }
}

void WriteBinaryChain(TStream& stream, std::span<const TChainSprite> chain) {
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // A copy, as the span is const. The places behind PixelsAt and MaskAt keep their own offsets,
    // which must count from the same start.
    TChainSprite member = chain[i];
    member.Offset = offset;
    const bool last = i + 1 == chain.size();
    WriteBinaryChainMember(stream, member, last);
    offset += ChainMemberLength(member, last);
  }
}

}  // namespace sprconv

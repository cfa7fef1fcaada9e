// The binary sprite file: a 24-byte big-endian header, the pixel block and the
// mask block as they lie in the buffers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "output/block_share.h"
#include "output/stream.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// One sprite of a file: its layout and the valid bytes of its blocks, the
// name its assembler labels take, and whether its next-sprite pointer leads
// to the sprite after it in assembler source (a binary chain links them all).
struct TChainSprite {
  const TSpriteLayout* Layout = nullptr;
  std::span<const std::uint8_t> Pixels;
  std::span<const std::uint8_t> Mask;
  std::string_view Name;
  bool LinksNext = false;
  // An earlier sprite of the file stored the same pixel (mask) block there:
  // this one points back at it and stores none of its own. Null: stored here.
  const TBlockPlace* PixelsAt = nullptr;
  const TBlockPlace* MaskAt = nullptr;
  // The offset of this sprite's header from the start of the file, which a
  // pointer back to a shared block counts from.
  std::int64_t Offset = 0;
};

void WriteBinarySprite(TStream& stream, const TSpriteLayout& layout,
                       std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask);

// Writes the sprites one after another as a chain: the next-sprite pointer
// of each leads to the header of the one after it (0 in the last). A sprite
// that another follows is padded to an even length, so that every header
// starts on a word. One sprite gives exactly WriteBinarySprite's bytes. A
// sprite with a shared block points back at its place (each Offset is worked
// out here). Sprites are shared by TSpriteFileWriter, not here.
void WriteBinaryChain(TStream& stream, std::span<const TChainSprite> chain);

// Writes one sprite of a chain: its next-sprite pointer leads to the sprite
// written after it unless it is the last, and a sprite that another follows is
// padded to an even length. WriteBinaryChain is this for each sprite. Throws
// std::invalid_argument for a shared block beyond a 32-bit pointer's reach.
void WriteBinaryChainMember(TStream& stream, const TChainSprite& sprite, bool last);

// Bytes of one sprite in a chain: header, blocks, and the pad byte when
// another sprite follows.
std::int64_t ChainMemberLength(const TSpriteLayout& layout, bool last);
// The same for a sprite that may point at shared blocks: only the blocks it
// stores count.
std::int64_t ChainMemberLength(const TChainSprite& sprite, bool last);
// The low 16 bits of value, high byte first.
void WriteWord(TStream& stream, std::int32_t value);
// The 32 bits of value, most significant byte first.
void WriteLong(TStream& stream, std::int32_t value);

}  // namespace sprconv

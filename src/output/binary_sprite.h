// The binary sprite file: a 24-byte big-endian header, the pixel block and the
// mask block as they lie in the buffers.
#pragma once

#include <cstdint>
#include <span>

#include "output/stream.h"
#include "sprite/sprite_types.h"

namespace sprconv {

void WriteBinarySprite(TStream& stream, const TSpriteLayout& layout,
                       std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask);
// The low 16 bits of value, high byte first.
void WriteWord(TStream& stream, std::int32_t value);
// The 32 bits of value, most significant byte first.
void WriteLong(TStream& stream, std::int32_t value);

}  // namespace sprconv

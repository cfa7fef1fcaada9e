// The sprite as Motorola-style assembler source that assembles into exactly
// the bytes of the binary sprite file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/binary_sprite.h"
#include "output/stream.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// Writes the whole source: the labelled header, then the pixel lines and the
// mask lines. The name goes into every label exactly as given (UTF-8 bytes).
// Throws std::invalid_argument, before writing anything, for a name holding a
// control character (a byte below $20, or $7F), which would break a label line
// apart, and for a layout that does not fit the buffers it describes.
void WriteAssemblySprite(TStream& stream, const TSpriteLayout& layout,
                         std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask,
                         std::string_view name);

// Writes sprites into one source, each with labels of its own name, and a
// $00 byte after a sprite of odd length that another follows, so that every
// header starts on a word. When chained, the next-sprite pointer of each is
// its successor's header label minus the current location, and the source
// assembles into exactly WriteBinaryChain's bytes; otherwise every pointer is
// 0. The bitmask symbol x is defined once.
// A chain name, when given, labels the first header too (sp_ + chainName).
// Throws as WriteAssemblySprite does, before writing anything.
void WriteAssemblySprites(TStream& stream, std::span<const TChainSprite> sprites, bool chained,
                          std::string_view chainName = {});

// The last count hexadecimal digits (1 to 8) of the 32-bit pattern of value,
// upper case, with leading zeros: HexDigits(-2, 4) is "FFFE".
std::string HexDigits(std::int32_t value, std::int32_t count);

// Whether GNU as (m68k, MRI syntax) takes the name, placed after a label
// prefix such as "sp_", as part of one symbol: ASCII letters and digits, "_",
// "." and "$", and well-formed UTF-8 beyond ASCII. Blanks, ";", "-", quotes and
// the other punctuation are not. An empty name passes (the label is the prefix).
// WriteAssemblySprite does not ask this: it writes such names as given.
bool IsValidLabelName(std::string_view name);

}  // namespace sprconv

// The sprite file format as SMSQ/E reads it: the header, the forms and
// colour modes, the flags, row padding, the RLE block, and the big-endian
// numbers they are written in. Every layer takes these facts from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sprconv {

// --- Big-endian numbers ----------------------------------------------------

constexpr std::uint16_t ReadBE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

constexpr std::uint32_t ReadBE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// The low 16 bits of value, high byte first.
constexpr void PutBE16(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value);
}

constexpr void PutBE32(std::uint8_t* p, std::uint32_t value) {
  PutBE16(p, value >> 16);
  PutBE16(p + 2, value);
}

// --- The header ------------------------------------------------------------

// Form byte, mode byte, version byte, control byte; width, height, origin x
// and y (signed); the pattern, mask and next-sprite pointers, each relative
// to its own field. Control bits 3 and 2 add the optional longs at $18 and $1C.
inline constexpr std::int32_t kSpriteHeaderSize = 24;
inline constexpr std::int32_t kPixelPointerField = 0x0C;
inline constexpr std::int32_t kMaskPointerField = 0x10;
inline constexpr std::int32_t kNextPointerField = 0x14;

// The largest width and height a sprite header holds (16-bit words).
inline constexpr std::int64_t kMaxSpriteSide = 0xFFFF;
// From this size on SMSQ/E, which reads sizes as signed words, takes them as
// negative.
inline constexpr std::int64_t kSignedSpriteSide = 0x8000;

// Forms (the first header byte).
inline constexpr std::uint8_t kSystemSpriteForm = 0;  // then only a sprite number follows
inline constexpr std::uint8_t kQLSpriteForm = 1;      // QL colour modes 4 and 8
inline constexpr std::uint8_t kHighColourForm = 2;    // GD2: modes 16, 32, 64 and others

// The control byte ($03): the sprite flags, the two optional fields and the
// cache version.
inline constexpr std::uint8_t sfAlphaMask = 0x20;  // the mask is an alpha channel
inline constexpr std::uint8_t sfPixelsRLE = 0x40;  // the pattern is an RLE block
inline constexpr std::uint8_t sfMaskRLE = 0x80;    // the mask is an RLE block
inline constexpr std::uint8_t scOptionsField = 0x08;
inline constexpr std::uint8_t scSpriteBlockField = 0x04;
inline constexpr std::uint8_t scCacheVersion = 0x03;

// --- Rows ------------------------------------------------------------------

// Pattern rows and bitmask rows are padded with zero bytes to a multiple of
// 4; an alpha channel's rows (one byte a pixel) are not.
constexpr std::int64_t PaddedRowBytes(std::int64_t bytes) {
  return (bytes + 3) / 4 * 4;
}

// A QL sprite's pattern and mask rows: 4 bytes for every 16 units of width
// (16 pixels in mode 4, 8 pixels of two units each in mode 8).
constexpr std::int64_t QLRowBytes(std::int64_t units) {
  return (units + 15) / 16 * 4;
}

// --- RLE blocks ------------------------------------------------------------

// "RLE", the item size as an ASCII digit ("1", "2" or "4"), the unpacked
// length (32 bits), then groups: a count byte c of 0 to 127 and c + 1
// literal items, or a count byte of 128 to 255 and one item standing for
// 257 - c copies. A block is padded to an even length.
inline constexpr std::size_t kRLEHeaderSize = 8;

constexpr bool IsRLEItemSize(std::int32_t itemSize) {
  return itemSize == 1 || itemSize == 2 || itemSize == 4;
}

constexpr void PutRLEHeader(std::uint8_t* block, std::int32_t itemSize,
                            std::uint32_t unpackedLength) {
  block[0] = 'R';
  block[1] = 'L';
  block[2] = 'E';
  block[3] = static_cast<std::uint8_t>('0' + itemSize);
  PutBE32(block + 4, unpackedLength);
}

// Copies of one item a run group stands for: count byte c from 128 to 255.
constexpr std::size_t RunItems(std::uint8_t c) {
  return 257 - std::size_t{c};
}

}  // namespace sprconv

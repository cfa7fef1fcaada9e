// Reading a binary sprite file back into 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reading/sprite_format_error.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// Largest sprite the reader decodes, in pixels (2 GiB as 8-bit RGBA).
inline constexpr std::uint64_t kMaxSpritePixels = std::uint64_t{1} << 29;

// The 24-byte header as stored (big-endian in the file).
struct TSpriteHeader {
  std::uint16_t FormatWord = 0;  // $0210, $0220 or $0240
  std::uint16_t Flags = 0;       // sfAlphaMask, sfPixelsRLE, sfMaskRLE
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::int16_t OriginX = 0;
  std::int16_t OriginY = 0;
  std::uint32_t PixelPointer = 0;  // relative to offset 12
  std::uint32_t MaskPointer = 0;   // relative to offset 16; 0: no mask
  std::uint32_t ThirdLong = 0;
};

// Where a data block lies in the file and what it holds.
struct TSpriteBlockInfo {
  std::uint64_t Offset = 0;          // file offset of the block's first byte
  std::uint64_t Length = 0;          // bytes in the file; 0 for a solid sprite's mask
  bool Packed = false;               // an RLE block
  std::uint64_t UnpackedLength = 0;  // the rows with their pads; Length when not packed
};

// A decoded sprite.
struct TSpriteImage {
  TSpriteHeader Header;
  std::int32_t Mode = 0;         // 16, 32 or 64
  TMaskMode MaskMode = mmSolid;  // from the mask pointer and flag $20
  TSpriteBlockInfo PixelBlock;
  TSpriteBlockInfo MaskBlock;
  // Width x Height pixels as R, G, B, A, rows top to bottom, Width * 4 bytes a
  // row. A solid sprite is opaque, a bitmask gives alpha 0 or 255. Fully
  // transparent pixels keep their stored colour.
  std::vector<std::uint8_t> Rgba;
};

// Decodes the bytes of a binary sprite file. The file is untrusted: every
// header field, pointer, block length and RLE group is checked before it is
// used, and any violation throws TSpriteFormatError with a message that names
// the fault and its file offset. Besides what the format demands, the reader
// refuses a third long other than 0 (it would chain a further sprite), a
// bitmask item that is neither all $00 nor all $FF, a mask block that does not
// follow the pixel block, and any byte after an RLE block but one $00 that
// makes its length even. Bytes between the header and the pixel block and the
// content of row pads and of the fourth byte of mode 64 items are not looked
// at. Sprites of more than kMaxSpritePixels pixels are refused before anything
// is allocated, and nothing allocated is larger than what the file's length can
// stand for.
TSpriteImage ReadSprite(std::span<const std::uint8_t> file);

// The header alone, unchecked beyond the file being 24 bytes long.
TSpriteHeader ReadSpriteHeader(std::span<const std::uint8_t> file);

}  // namespace sprconv

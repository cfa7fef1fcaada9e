// Reading binary sprite files back into 8-bit RGBA pixels, as SMSQ/E reads
// them: high-colour sprites of modes 16, 32 and 64 and QL sprites of colour
// modes 4 and 8, alone or in chains.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "reading/byte_source.h"
#include "reading/sprite_format_error.h"
#include "sprite/pixel_limit.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// A sprite larger than the reader was allowed to decode, refused from its
// header.
class TSpriteLimitError : public std::runtime_error, public TPixelLimitExceeded {
 public:
  TSpriteLimitError(const std::string& what, std::uint64_t width, std::uint64_t height,
                    std::uint64_t limit)
      : std::runtime_error(what), TPixelLimitExceeded(width, height, limit) {}
};

struct TSpriteReadLimits {
  std::uint64_t MaxPixels = kDefaultMaxPixels;
};

// The header of one sprite, as stored (big-endian in the file).
struct TSpriteHeader {
  std::uint16_t FormatWord = 0;  // form byte (2 high-colour, 1 QL, 0 system), mode byte
  std::uint8_t Version = 0;      // dynamic sprite version: animated pointers
  std::uint8_t Control = 0;      // sfAlphaMask, sfPixelsRLE, sfMaskRLE, sc... bits
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::int16_t OriginX = 0;
  std::int16_t OriginY = 0;
  std::int32_t PixelPointer = 0;  // relative to the field at $0C
  std::int32_t MaskPointer = 0;   // relative to the field at $10; 0: no mask
  std::int32_t NextPointer = 0;   // relative to the field at $14; 0: the chain ends
  std::uint32_t Options = 0;      // the long at $18 when Control has scOptionsField
  std::uint32_t SpriteBlock = 0;  // the long at $1C when Control has scSpriteBlockField

  std::uint8_t Form() const { return static_cast<std::uint8_t>(FormatWord >> 8); }
  std::uint8_t ModeByte() const { return static_cast<std::uint8_t>(FormatWord); }
};

// Where a data block lies in the file and what it holds.
struct TSpriteBlockInfo {
  std::uint64_t Offset = 0;          // file offset of the block's first byte
  std::uint64_t Length = 0;          // bytes read from the file (an RLE block: header and groups)
  bool Packed = false;               // an RLE block
  std::int32_t ItemSize = 0;         // an RLE block's item size
  std::uint64_t UnpackedLength = 0;  // an RLE block's unpacked length; Length when not packed
};

// One sprite of a file: where its header lies, and what the header says.
struct TSpriteMember {
  std::size_t Index = 0;     // place in the chain, 0 for the first
  std::uint64_t Offset = 0;  // file offset of the header
  TSpriteHeader Header;
  TColourMode Mode = cm32;
  TMaskMode MaskMode = mmSolid;  // from the mask pointer and the alpha flag
};

// A decoded sprite.
struct TSpriteImage : TSpriteMember {
  TSpriteBlockInfo PixelBlock;
  TSpriteBlockInfo MaskBlock;  // Length 0 for a solid sprite
  // Width x Height pixels as R, G, B, A, rows top to bottom, Width * 4 bytes a
  // row, in the colours the system shows. A solid sprite is opaque; a bitmask
  // item of all zero bits is transparent, any other opaque. Fully transparent
  // pixels keep their stored colour. A QL sprite's width counts units: a
  // mode 8 pixel is two of them wide, as high-colour screens draw it.
  std::vector<std::uint8_t> Rgba;
};

// The sprites of the chain that starts at the beginning of file, in chain
// order, with their headers checked: the form and mode (high-colour modes 16,
// 32 and 64, QL modes 4 and 8, whose control byte is not looked at; any other
// form or mode is refused with a message that names it), the size (not 0, at most limits.MaxPixels
// pixels, else TSpriteLimitError; the same for the pixels of all the chain's sprites together),
// pointers inside the file, a chain that neither loops nor leaves the file. The file is untrusted:
// any fault throws TSpriteFormatError with a message that names it and its file offset (and which
// sprite of the chain it is in, from the second on). Only the headers are read.
std::vector<TSpriteMember> ReadSpriteChain(const TByteSource& file,
                                           const TSpriteReadLimits& limits = {});

// Checks what the first header of a sprite file says of itself (the form and
// mode, the control byte, the size within limits) as ReadSpriteChain does,
// from start, the file's first bytes (kSpriteHeaderSize and the optional
// fields at most): a stream that is no sprite is refused before the rest of
// it is read. Its pointers and the chain are left to ReadSpriteChain.
void CheckSpriteFileStart(const TByteSource& start, const TSpriteReadLimits& limits = {});

// Decodes one sprite of the chain. Its blocks may lie anywhere in the file
// (the mask before the pixels, with gaps, followed by other bytes); only the
// bytes they take are read, and nothing larger than the sprite's own pixels
// (or than the file can stand for) is allocated. A packed block may have any
// item size and an unpacked length longer than the sprite needs.
TSpriteImage ReadSpriteImage(const TByteSource& file, const TSpriteMember& member,
                             const TSpriteReadLimits& limits = {});

// The first sprite of the bytes of a sprite file, decoded (the rest of a
// chain is not looked at).
TSpriteImage ReadSprite(std::span<const std::uint8_t> file, const TSpriteReadLimits& limits = {});

// Decodes one unpacked row of a high-colour sprite (mode 16, 32 or 64) as
// ReadSpriteImage does: the pixel items of pixelRow and the mask items of
// maskRow (not read for mmSolid) into width pixels of R, G, B, A at rgba.
void DecodeSpriteRow(TColourMode mode, TMaskMode mask, const std::uint8_t* pixelRow,
                     const std::uint8_t* maskRow, std::size_t width, std::uint8_t* rgba);

// The header at offset, unchecked beyond there being 24 bytes (and the
// optional fields its control byte announces) from offset on.
TSpriteHeader ReadSpriteHeader(const TByteSource& file, std::uint64_t offset = 0);

}  // namespace sprconv

// Expansion of an RLE block back into the data it was packed from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reading/sprite_format_error.h"

namespace sprconv {

// Length of the block header: "RLE", the item size digit and the unpacked
// length.
inline constexpr std::size_t kRLEHeaderSize = 8;

struct TRLEBlockInfo {
  std::int32_t ItemSize = 0;         // 1, 2 or 4
  std::uint32_t UnpackedLength = 0;  // from the block header
  std::size_t ConsumedLength = 0;    // header and groups, without a pad byte
};

// Reads and checks the header at the start of block: the "RLE" signature and
// an item size digit of 1, 2 or 4. ConsumedLength is left 0. Throws
// TSpriteFormatError when the block is shorter than the header or the header
// is wrong.
TRLEBlockInfo ReadRLEHeader(std::span<const std::uint8_t> block, std::size_t baseOffset = 0);

// The most bytes that groups of itemSize-byte items in groupBytes bytes can
// stand for: every group a run of 128 items.
std::uint64_t MaxRLEUnpackedLength(std::uint64_t groupBytes, std::int32_t itemSize);

// Expands the RLE block at the start of block: "RLE", the item size digit,
// the unpacked length (big-endian), then control bytes and items. Bytes after
// the groups are not looked at. Throws TSpriteFormatError when the header is
// wrong, the unpacked length is not a multiple of the item size, exceeds
// maxUnpackedLength or is more than the block's groups could stand for, a
// control byte is $80, or a group runs past the block or past the unpacked
// length. Nothing is allocated before the unpacked length has passed these
// checks. Messages give offsets as baseOffset plus the offset within the
// block, so a caller can pass the block's position in its file.
std::vector<std::uint8_t> ExpandRLE(std::span<const std::uint8_t> block,
                                    std::uint32_t maxUnpackedLength = UINT32_MAX,
                                    TRLEBlockInfo* info = nullptr, std::size_t baseOffset = 0);

}  // namespace sprconv

// Expansion of RLE blocks back into the data they were packed from, as
// SMSQ/E unpacks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "reading/byte_source.h"
#include "reading/sprite_format_error.h"
#include "sprite/format.h"

namespace sprconv {

struct TRLEBlockInfo {
  std::int32_t ItemSize = 0;         // 1, 2 or 4
  std::uint32_t UnpackedLength = 0;  // from the block header
  std::size_t ConsumedLength = 0;    // header and the groups read, without a pad byte
};

// Reads and checks the header at the start of block: the "RLE" signature and
// an item size digit of 1, 2 or 4. ConsumedLength is left 0. Throws
// TSpriteFormatError when the block is shorter than the header or the header
// is wrong; offsets in messages count from baseOffset.
TRLEBlockInfo ReadRLEHeader(std::span<const std::uint8_t> block, std::size_t baseOffset = 0);

// The most bytes that groups of itemSize-byte items in groupBytes bytes can
// stand for: every group a run of 129 items.
std::uint64_t MaxRLEUnpackedLength(std::uint64_t groupBytes, std::int32_t itemSize);

// Unpacks the groups that follow a block header (in reads from there on)
// into out, until out is full; out may be shorter than the block's unpacked
// length, and the rest of the block is not read. A count byte c of 0 to 127
// is followed by c + 1 literal items, one of 128 to 255 by one item that
// stands for 257 - c copies. A group that would run past the unpacked length
// ends the unpacking, as it does for the system: if out is not full by then,
// that is an error, as is running out of bytes before it is full (end names
// where the bytes end: "the block", "the file"). Offsets in messages are
// positions of in plus bias. Returns the position after the last group read.
std::uint64_t UnpackRLEGroups(TByteCursor& in, const TRLEBlockInfo& header,
                              std::span<std::uint8_t> out, std::string_view end,
                              std::uint64_t bias = 0);

// Expands the whole RLE block at the start of block: exactly its unpacked
// length. Throws TSpriteFormatError when the header is wrong, the unpacked
// length exceeds maxUnpackedLength or is more than the block's groups could
// stand for (checked before anything is allocated), or the groups do not give
// the unpacked length. Bytes after the groups are not looked at. Messages give
// offsets as baseOffset plus the offset within the block.
std::vector<std::uint8_t> ExpandRLE(std::span<const std::uint8_t> block,
                                    std::uint32_t maxUnpackedLength = UINT32_MAX,
                                    TRLEBlockInfo* info = nullptr, std::size_t baseOffset = 0);

}  // namespace sprconv

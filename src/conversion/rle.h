// Run-length packing of a data block into an RLE block.
#pragma once

#include <cstdint>
#include <span>

namespace sprconv {

// Packs the first `length` bytes of buffer, items of itemSize (1, 2 or 4)
// bytes, into an RLE block at the start of buffer when rle is on and the block
// comes out shorter than the data. Returns true and sets length to the block's
// length when it packed; otherwise returns false and leaves buffer and length
// as they were.
bool CompressRLE(std::span<std::uint8_t> buffer, std::int32_t itemSize, std::int32_t& length,
                 bool rle);

}  // namespace sprconv

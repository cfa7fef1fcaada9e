// Memory for large data blocks, straight from the system: mapped in whole
// huge pages where they pay, advice about blocks about to be filled, and
// pages handed back as they are written out.
#pragma once

#include <cstddef>

namespace sprconv {

// Blocks from this size on are worth the advice.
inline constexpr std::size_t kLargeBlock = std::size_t{256} << 10;

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size):
// one fault then maps 2 MiB instead of 4 KiB. With populate, also maps the
// whole block in at once, instead of one fault per page (for blocks whose
// every byte is about to be written). Only advice: where the system does not
// follow it, nothing changes. Smaller blocks than kLargeBlock are left alone.
void AdviseLargeBlock(void* data, std::size_t size, bool populate);

// Hands the whole pages inside [data, data + size) back to the system: they
// read as zero afterwards. Memory just given back is what the system hands
// out next, to the file cache among others, and reusing it is far cheaper
// than touching memory for the first time.
void ReleasePages(const void* data, std::size_t size);

// Memory for a block of size bytes. From 1 MiB on a block is mapped on its
// own, starting at a 2 MiB boundary and in whole 2 MiB units, so that huge
// pages can hold all of it whatever its size: mapped 4 KiB at a time, a
// block of a few MiB costs more to map in than to fill. Rounding up at most
// doubles what such a block takes. Smaller blocks come from the heap, which
// a batch of files reuses from one file to the next. Throws std::bad_alloc.
void* AllocateBlockMemory(std::size_t size);
// Gives back what AllocateBlockMemory(size) returned.
void FreeBlockMemory(void* data, std::size_t size) noexcept;

}  // namespace sprconv

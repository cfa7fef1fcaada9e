// Advice to the system about large blocks of memory that are about to be
// filled: page faults are a good part of the cost of filling them.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace sprconv {

// Blocks from this size on are worth the advice.
inline constexpr std::size_t kLargeBlock = std::size_t{256} << 10;

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size):
// one fault then maps 2 MiB instead of 4 KiB. With populate, also maps the
// whole block in at once, instead of one fault per page (for blocks whose
// every byte is about to be written). Only advice: where the system does not
// follow it, nothing changes.
inline void AdviseLargeBlock(void* data, std::size_t size, bool populate) {
  if (size < kLargeBlock) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  auto advise = [&](std::uintptr_t unit, int advice) {
    const std::uintptr_t first = (begin + unit - 1) & ~(unit - 1);
    const std::uintptr_t last = (begin + size) & ~(unit - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
  };
#ifdef MADV_HUGEPAGE
  advise(std::uintptr_t{2} << 20, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  if (populate) advise(std::uintptr_t{4096}, MADV_POPULATE_WRITE);
#endif
}

// Hands the whole pages inside [data, data + size) back to the system: they
// read as zero afterwards. Memory just given back is what the system hands
// out next, to the file cache among others, and reusing it is far cheaper
// than touching memory for the first time.
inline void ReleasePages(const void* data, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + size) & ~(kPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace sprconv

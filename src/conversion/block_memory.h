// The memory of sprite data blocks, and advice to the system about large
// blocks that are about to be filled: mapping pages in is a good part of the
// cost of filling them.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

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

namespace detail {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline std::size_t MappedSize(std::size_t size) {
  return (size + kHugePage - 1) & ~(kHugePage - 1);
}

inline constexpr std::size_t kMappedBlock = std::size_t{1} << 20;

// Blocks from kMappedBlock (1 MiB) on are mapped on their own, starting at a 2 MiB
// boundary and in whole 2 MiB units, so that huge pages can hold all of them
// whatever their size: mapped 4 KiB at a time, a block of a few MiB costs
// more to map in than to fill. Rounding up at most doubles what such a
// block takes. Smaller blocks come from the heap, which a batch of files
// reuses from one file to the next.
inline void* AllocateBlockMemory(std::size_t size) {
  if (size < kMappedBlock) return ::operator new(size);
  const std::size_t mapped = MappedSize(size);
  if (mapped < size || mapped > SIZE_MAX - kHugePage) throw std::bad_alloc();
  // Map one huge page more than needed and cut off the ends beyond the
  // aligned part.
  void* raw = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned > begin) ::munmap(raw, aligned - begin);
  const std::uintptr_t tail = begin + mapped + kHugePage - (aligned + mapped);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

inline void FreeBlockMemory(void* data, std::size_t size) noexcept {
  if (size < kMappedBlock)
    ::operator delete(data);
  else
    ::munmap(data, MappedSize(size));
}

}  // namespace detail

// The allocator of sprite data blocks (see AllocateBlockMemory).
template <typename T>
struct TBlockAllocator {
  using value_type = T;
  TBlockAllocator() = default;
  template <typename U>
  TBlockAllocator(const TBlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(detail::AllocateBlockMemory(n * sizeof(T)));
  }
  void deallocate(T* data, std::size_t n) noexcept { detail::FreeBlockMemory(data, n * sizeof(T)); }
  template <typename U>
  bool operator==(const TBlockAllocator<U>&) const noexcept {
    return true;
  }
};

// A sprite's pixel or mask data.
using TBlock = std::vector<std::uint8_t, TBlockAllocator<std::uint8_t>>;

}  // namespace sprconv

/*
 * Rounds addresses and sizes to page units and passes them to mmap, munmap and madvise. Advice
 * rounds inward, so pages shared with neighbouring data are left alone; allocation rounds outward
 * to whole huge pages. AllocateBlockMemory and FreeBlockMemory keep no record of a block: both
 * pick heap or mapping from the size alone, so a block must be freed with the size it was
 * allocated with.
 */
#include "io/memory_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace sprconv {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMappedBlock = std::size_t{1} << 20;

std::size_t MappedSize(std::size_t size) {
  return (size + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

void AdviseLargeBlock(void* data, std::size_t size, bool populate) {
  if (size < kLargeBlock) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  auto advise = [&](std::uintptr_t unit, int advice) {
    // With 2 MiB units, a block from 1 MiB to 6 MiB yields 2 MiB to 6 MiB; one from 1 MiB to 3 MiB
    // yields nothing, as first equals last.
    const std::uintptr_t first = (begin + unit - 1) & ~(unit - 1);
    const std::uintptr_t last = (begin + size) & ~(unit - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
  };
#ifdef MADV_HUGEPAGE
  advise(std::uintptr_t{2} << 20, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  if (populate) advise(std::uintptr_t{4096}, MADV_POPULATE_WRITE);
#else
  (void)populate;
#endif
}

void ReleasePages(const void* data, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + size) & ~(kPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void* AllocateBlockMemory(std::size_t size) {
  if (size < kMappedBlock) return ::operator new(size);
  const std::size_t mapped = MappedSize(size);
  // Rejects a size whose rounding wrapped around, and one that leaves no room for the extra huge
  // page.
  if (mapped < size || mapped > SIZE_MAX - kHugePage) throw std::bad_alloc();
  // Map one huge page more than needed and cut off the ends beyond the
  // aligned part.
  void* raw = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned > begin) ::munmap(raw, aligned - begin);
  // Front and tail cuts add up to 2 MiB: 0.5 MiB cut in front leaves 1.5 MiB here.
  const std::uintptr_t tail = begin + mapped + kHugePage - (aligned + mapped);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void FreeBlockMemory(void* data, std::size_t size) noexcept {
  if (size < kMappedBlock)
    ::operator delete(data);
  else
    ::munmap(data, MappedSize(size));
}

}  // namespace sprconv

// The Windows side of io/memory_pages.h: large blocks straight from
// VirtualAlloc (whole pages, zero-filled, handed back whole when freed). The
// advice has no counterpart worth having there (large pages need a
// privilege that users do not have), so it does nothing.
#include <windows.h>

#include <new>

#include "io/memory_pages.h"

namespace sprconv {
namespace {

constexpr std::size_t kMappedBlock = std::size_t{1} << 20;

}  // namespace

void AdviseLargeBlock(void*, std::size_t, bool) {}

void ReleasePages(const void*, std::size_t) {}

void* AllocateBlockMemory(std::size_t size) {
  if (size < kMappedBlock) return ::operator new(size);
  void* data = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

void FreeBlockMemory(void* data, std::size_t size) noexcept {
  if (size < kMappedBlock)
    ::operator delete(data);
  else
    ::VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace sprconv

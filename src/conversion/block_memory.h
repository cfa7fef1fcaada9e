// The memory of sprite data blocks (see AllocateBlockMemory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "io/memory_pages.h"

namespace sprconv {

template <typename T>
struct TBlockAllocator {
  using value_type = T;
  TBlockAllocator() = default;
  template <typename U>
  TBlockAllocator(const TBlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateBlockMemory(n * sizeof(T)));
  }
  void deallocate(T* data, std::size_t n) noexcept { FreeBlockMemory(data, n * sizeof(T)); }
  // Growing a block leaves the new bytes as they are, untouched: a block is
  // written whole before it is read, and memory not touched is not mapped
  // in (a block mapped on its own reads as zero).
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* at, TArgs&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<TArgs>(args)...);
  }
  template <typename U>
  bool operator==(const TBlockAllocator<U>&) const noexcept {
    return true;
  }
};

// A sprite's pixel or mask data. resize() does not zero what it adds.
using TBlock = std::vector<std::uint8_t, TBlockAllocator<std::uint8_t>>;

}  // namespace sprconv

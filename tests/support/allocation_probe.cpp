/*
 * Replaces the global operator new and delete with versions over malloc and free that keep the
 * size of the largest request in one atomic. The forms of new shown here lead to Allocate, which
 * notes the size before it decides whether to refuse it.
 */
#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> largest{0};

void Note(std::size_t size) {
  std::size_t seen = largest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen with the current peak, so the loop stops once another thread
  // has stored a size at least as large.
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t size) noexcept {
  Note(size);
  if (size > sctest::kAllocationCeiling) return nullptr;
  // malloc(0) may return null, which operator new would report as a failure.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace sctest {

void ResetAllocationProbe() {
  largest.store(0, std::memory_order_relaxed);
}

std::size_t LargestAllocation() {
  return largest.load(std::memory_order_relaxed);
}

}  // namespace sctest

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

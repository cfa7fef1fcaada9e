// Watches the program's operator new: the largest single request since the
// last Reset. Linking allocation_probe.cpp replaces the global operator new
// and delete of the whole test program.
#pragma once

#include <cstddef>

namespace sctest {

// Requests above this size fail with std::bad_alloc, so code that asks for
// gigabytes fails at once instead of taking the machine's memory.
inline constexpr std::size_t kAllocationCeiling = std::size_t{1} << 30;

void ResetAllocationProbe();
// The largest request since the last reset, refused ones included.
std::size_t LargestAllocation();

}  // namespace sctest

// A seam in the allocator of a test program, to make memory run out on
// demand: the program that links failing_allocator.cpp has its global
// operator new replaced.
#pragma once

#include <cstddef>

namespace ktrl::testing {

// The allocation of exactly `size` bytes fails once, after as many others
// of that size as `after` says.
void fail_allocation_of(std::size_t size, int after = 0);

}  // namespace ktrl::testing

#include "support/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t failing_size = 0;
int failing_after = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (size != 0 && size == failing_size && failing_after-- == 0) {
        failing_size = 0;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace ktrl::testing {

void fail_allocation_of(std::size_t size, int after) {
    failing_size = size;
    failing_after = after;
}

}  // namespace ktrl::testing

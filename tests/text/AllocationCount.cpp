/*
 * Replaces the global operator new and delete so that heap allocations can be counted per thread:
 * a CountAllocations constructor zeroes this thread's count and turns counting on, its destructor
 * turns it off. The flags are thread_local, so other threads' allocations never count.
 */
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local int allocations = 0;

void* Allocate(std::size_t n) {
    if (counting) ++allocations;
    // A zero-byte request asks malloc for one byte, because malloc(0) may return null and would
    // then throw bad_alloc.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
// Every operator new here gets its memory from malloc, so each delete form hands it back to free.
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

namespace quorlith::testing_support {

CountAllocations::CountAllocations() {
    allocations = 0;
    counting = true;
}

CountAllocations::~CountAllocations() {
    counting = false;
}

int CountAllocations::count() const {
    return allocations;
}

}  // namespace quorlith::testing_support

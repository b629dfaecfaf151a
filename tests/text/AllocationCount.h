// Counts the heap allocations made by the calling thread while a scope is active, through a
// replaced global operator new (AllocationCount.cpp).
#pragma once

namespace quorlith::testing_support {

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    int count() const;
};

}  // namespace quorlith::testing_support

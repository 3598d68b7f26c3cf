#pragma once

// Counts heap allocations made by the current thread while a scope is open. The counting
// operator new lives in AllocationCounter.cpp and replaces the global one in any test
// binary that links it.

#include <cstddef>

namespace tamp::testing
{
/** Number of allocations on this thread since the scope opened. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    size_t count() const;

private:
    size_t start;
    bool wasCounting;
};
} // namespace tamp::testing

#pragma once

#include <cstddef>

// Counts the heap allocations (malloc and its relatives, and so operator new)
// that the calling thread makes while a count is open, in any code of the
// process: the test's own, the framework's, a plug-in loaded from its bundle.
// The counting hook is linked into the test binary with AllocationCounter.cpp.

namespace testing_support {

class AllocationCount
{
public:
    // Opens a count on this thread.
    AllocationCount();
    // Closes it.
    ~AllocationCount();

    // Allocations made on this thread since the count was opened.
    long made() const;

    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

private:
    long start;
};

// Bytes the process holds on the heap right now, all threads together.
std::size_t heapBytesInUse();

} // namespace testing_support

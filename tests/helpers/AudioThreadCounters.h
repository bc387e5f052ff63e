#pragma once

// Counts what a real-time audio thread must never do: allocate or free heap memory, or take a
// lock. A test binary that links AudioThreadCounters.cpp has the C and C++ allocation functions
// and the POSIX lock functions replaced by counting versions, so a container, a JUCE HeapBlock,
// a std::mutex, a juce::CriticalSection or a waiting juce::SpinLock cannot slip past unseen.
// Only the calling thread is counted, so a host's other threads never add to the figures.

#include <cstdint>

namespace testing
{
struct AudioThreadCounts
{
    long allocations = 0;
    long deallocations = 0;
    long locks = 0;
    // Of the above, the calls made directly from code inside the watched range (see watchCallers).
    long allocationsFromWatched = 0;
    long deallocationsFromWatched = 0;
    long locksFromWatched = 0;
};

void startCounting() noexcept;
AudioThreadCounts stopCounting() noexcept;

template <typename Function> AudioThreadCounts countDuring(Function&& function)
{
    startCounting();
    function();
    return stopCounting();
}

// Calls whose return address lies in [begin, end) are also counted as coming from there: this
// is how a test proves that a loaded plug-in's own calls reach the counters.
void watchCallers(std::uintptr_t begin, std::uintptr_t end) noexcept;
} // namespace testing

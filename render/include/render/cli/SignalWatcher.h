#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace linebird::render
{
// Ctrl-C (SIGINT), a kill (SIGTERM) or a closed terminal or lost ssh session (SIGHUP) ends the run
// at once: every temporary file still being written is removed, and the exit status is 128 plus
// the signal's number (130, 143, 129), as a shell reports a process the signal ended. While a batch
// renders, it first gets a second to stop its renders and write the records of the finished files.
namespace interruption
{
// Call first in main, before any other thread exists: every thread then leaves the three signals to
// one watching thread. A signal the run was started ignoring (a background job of a script) stays
// ignored.
void stopOnSignals();

// True once a signal has asked the run to stop; every render then ends at its next block
// (abandonAllRenders).
bool stopRequested() noexcept;

// While one exists, a signal asks the run to stop and calls `wake`; the watcher then gives the main
// thread a second to call finishStopping before it ends the run itself.
class StopWithRecords
{
public:
    explicit StopWithRecords(std::function<void()> wake);
    ~StopWithRecords();
    StopWithRecords(const StopWithRecords&) = delete;
    StopWithRecords& operator=(const StopWithRecords&) = delete;
};

// Ends a run a signal stopped, as the watcher would: temporaries removed, 128 plus the signal.
[[noreturn]] void finishStopping();

} // namespace interruption
} // namespace linebird::render

#pragma once

#include <mutex>

namespace linebird::render
{
// For a process on its way out (a signal, an interpreter exiting): every render running or still
// to come fails at its next block ("the process is exiting"), so no thread keeps it waiting on a
// long render.
void abandonAllRenders() noexcept;
bool rendersAbandoned() noexcept;

// Held while a line is made or freed, and while anything else takes a lock a forked child must not
// inherit held (the framework's string pool, the FFT planner's): fork waits for it.
std::mutex& lifetimeLock();
} // namespace linebird::render

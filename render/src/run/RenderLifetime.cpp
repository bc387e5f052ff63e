#include "render/run/RenderLifetime.h"

#include <atomic>

#include <pthread.h>

namespace linebird::render
{
namespace
{
std::atomic<bool> abandoned{false};

void takeLifetimeLock() noexcept
{
    lifetimeLock().lock();
}

void giveLifetimeLockBack() noexcept
{
    lifetimeLock().unlock();
}
} // namespace

std::mutex& lifetimeLock()
{
    static std::mutex lock;
    // A process forked while another of its threads makes or frees a line would start with this lock
    // held for good, and perhaps with the FFT planner's lock or the framework's string pool's, which
    // a render takes only inside it: fork waits for that line instead, and both processes go on with
    // the lock free.
    static const int forkSafe = pthread_atfork(takeLifetimeLock, giveLifetimeLockBack, giveLifetimeLockBack);
    (void)forkSafe;
    return lock;
}

void abandonAllRenders() noexcept
{
    abandoned.store(true);
}

bool rendersAbandoned() noexcept
{
    return abandoned.load(std::memory_order_relaxed);
}
} // namespace linebird::render

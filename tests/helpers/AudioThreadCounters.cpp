// The replaced allocation and lock functions behind AudioThreadCounters.h. Allocations go
// straight to glibc's own allocator; the lock functions forward to the next definition in the
// lookup order, glibc's, found once by dlsym. A binary that loads plug-ins exports these
// symbols (see tests/CMakeLists.txt), so a dlopen'ed plug-in binds its calls to them as well.

#include "AudioThreadCounters.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

// These glibc entry points have no public header, so they are declared by hand. The replacements
// below must allocate through them: calling malloc from inside its own replacement would recurse
// without end, and looking it up with dlsym could itself allocate.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace
{
// Constant-initialised, so reading them never runs a thread-local initialiser, not even from an
// allocation made while a thread starts.
thread_local bool counting = false;
// Each thread has its own figures, so updating them needs no lock or atomic. They stay readable
// after counting stops, until the same thread starts again.
thread_local testing::AudioThreadCounts counts;

// Shared by all threads. While both are zero no address lies below the end, so the watched figures
// stay at zero until watchCallers sets a range.
std::atomic<std::uintptr_t> watchedBegin{0}, watchedEnd{0};

bool isWatched(const void* caller) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    return address >= watchedBegin.load(std::memory_order_relaxed) &&
           address < watchedEnd.load(std::memory_order_relaxed);
}

// The caller has already allocated, and the pointer passes through unchanged. A failed allocation
// arrives as null and is counted too, since the attempt itself is what a real-time thread must
// avoid.
void* countedAllocation(void* p, const void* caller) noexcept
{
    if (counting)
    {
        ++counts.allocations;
        if (isWatched(caller))
            ++counts.allocationsFromWatched;
    }
    return p;
}

// Freeing null releases nothing, so it is not counted, though it is still forwarded.
void countedFree(void* p, const void* caller) noexcept
{
    if (counting && p != nullptr)
    {
        ++counts.deallocations;
        if (isWatched(caller))
            ++counts.deallocationsFromWatched;
    }
    __libc_free(p);
}

void* newOrThrow(std::size_t size, const void* caller)
{
    // C++ wants a non-null pointer even for zero bytes, while malloc(0) may return null. Asking
    // for one byte keeps an empty request from looking like exhausted memory.
    if (auto* p = countedAllocation(__libc_malloc(size == 0 ? 1 : size), caller))
        return p;
    throw std::bad_alloc();
}

// Two threads may both find the slot empty and both look the name up. They store the same address,
// so no lock is needed; taking one here would lead back into the replaced lock functions.
template <typename Function> Function* next(std::atomic<Function*>& slot, const char* name) noexcept
{
    auto* function = slot.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT starts the search after the object holding this code. An ordinary lookup could
        // find the replacement itself, which would then call itself forever.
        function = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
        slot.store(function, std::memory_order_release);
    }
    return function;
}

// Counts before forwarding, so a try-lock that fails or a timed wait that runs out counts like a
// lock that was taken. The real function's result is returned as it is.
template <typename Function, typename... Args>
int countedLock(std::atomic<Function*>& slot, const char* name, const void* caller, Args... args) noexcept
{
    if (counting)
    {
        ++counts.locks;
        if (isWatched(caller))
            ++counts.locksFromWatched;
    }
    return next(slot, name)(args...);
}

using MutexLock = int(pthread_mutex_t*) noexcept;
using MutexTimedLock = int(pthread_mutex_t*, const timespec*) noexcept;
using MutexClockLock = int(pthread_mutex_t*, clockid_t, const timespec*) noexcept;
using ReadWriteLock = int(pthread_rwlock_t*) noexcept;
using Yield = int() noexcept;

// Constant-initialised to null, so a lock taken by another file's static initialiser already finds
// a usable slot.
std::atomic<MutexLock*> mutexLock{nullptr}, mutexTryLock{nullptr};
std::atomic<MutexTimedLock*> mutexTimedLock{nullptr};
std::atomic<MutexClockLock*> mutexClockLock{nullptr};
std::atomic<ReadWriteLock*> readLock{nullptr}, writeLock{nullptr}, readTryLock{nullptr},
    writeTryLock{nullptr};
std::atomic<Yield*> yield{nullptr};
} // namespace

namespace testing
{
void startCounting() noexcept
{
    // Clearing discards any count in progress on this thread, so counted sections cannot be
    // nested.
    counts = {};
    counting = true;
}

AudioThreadCounts stopCounting() noexcept
{
    counting = false;
    return counts;
}

// The end is exclusive: with 0x1000 and 0x2000, a return address of 0x1fff is watched and 0x2000
// is not. The bounds are stored one after the other, so set them before counting begins.
void watchCallers(std::uintptr_t begin, std::uintptr_t end) noexcept
{
    watchedBegin.store(begin);
    watchedEnd.store(end);
}
} // namespace testing

// A macro, because it must expand in the body of the replaced function itself. Inside a helper it
// could yield an address in this file instead of the code that made the call, which is why the
// helpers take the caller as an argument.
#define CALLER __builtin_return_address(0)

extern "C"
{
    void* malloc(size_t size)
    {
        return countedAllocation(__libc_malloc(size), CALLER);
    }
    void* calloc(size_t n, size_t size)
    {
        return countedAllocation(__libc_calloc(n, size), CALLER);
    }
    void* realloc(void* p, size_t size)
    {
        // Counts as one allocation and no deallocation, even when the block moves and the old one
        // is released.
        return countedAllocation(__libc_realloc(p, size), CALLER);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        return countedAllocation(__libc_memalign(alignment, size), CALLER);
    }
    void* memalign(size_t alignment, size_t size)
    {
        return countedAllocation(__libc_memalign(alignment, size), CALLER);
    }
    int posix_memalign(void** out, size_t alignment, size_t size)
    {
        *out = countedAllocation(__libc_memalign(alignment, size), CALLER);
        // Failure is reported through the return value, so the null from the allocator is turned
        // into an error code here.
        return *out != nullptr ? 0 : ENOMEM;
    }
    void free(void* p)
    {
        countedFree(p, CALLER);
    }

    // std::mutex, std::recursive_mutex and juce::CriticalSection lock and try-lock here; the timed
    // mutexes wait here; std::shared_mutex takes these read and write locks.
    int pthread_mutex_lock(pthread_mutex_t* m) noexcept
    {
        return countedLock(mutexLock, "pthread_mutex_lock", CALLER, m);
    }
    int pthread_mutex_trylock(pthread_mutex_t* m) noexcept
    {
        return countedLock(mutexTryLock, "pthread_mutex_trylock", CALLER, m);
    }
    int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* until) noexcept
    {
        return countedLock(mutexTimedLock, "pthread_mutex_timedlock", CALLER, m, until);
    }
    int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const timespec* until) noexcept
    {
        return countedLock(mutexClockLock, "pthread_mutex_clocklock", CALLER, m, clock, until);
    }
    int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept
    {
        return countedLock(readLock, "pthread_rwlock_rdlock", CALLER, l);
    }
    int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept
    {
        return countedLock(writeLock, "pthread_rwlock_wrlock", CALLER, l);
    }
    int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) noexcept
    {
        return countedLock(readTryLock, "pthread_rwlock_tryrdlock", CALLER, l);
    }
    int pthread_rwlock_trywrlock(pthread_rwlock_t* l) noexcept
    {
        return countedLock(writeTryLock, "pthread_rwlock_trywrlock", CALLER, l);
    }
    // A juce::SpinLock is an atomic flag: free, it calls nothing; held elsewhere, its waiter
    // yields here.
    int sched_yield() noexcept
    {
        // Yields are added to the lock figure, one for each call, so a single long wait can add
        // many.
        return countedLock(yield, "sched_yield", CALLER);
    }
}

// Goes to glibc's allocator directly and not through the malloc above, which would count the same
// request twice.
void* operator new(std::size_t size)
{
    return newOrThrow(size, CALLER);
}
void* operator new[](std::size_t size)
{
    return newOrThrow(size, CALLER);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Returns null on failure where the plain form throws.
    return countedAllocation(__libc_malloc(size == 0 ? 1 : size), CALLER);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(__libc_malloc(size == 0 ? 1 : size), CALLER);
}
void operator delete(void* p) noexcept
{
    countedFree(p, CALLER);
}
void operator delete[](void* p) noexcept
{
    countedFree(p, CALLER);
}
void operator delete(void* p, std::size_t) noexcept
{
    // The size is not needed, as the allocator finds the block from its pointer alone.
    countedFree(p, CALLER);
}
void operator delete[](void* p, std::size_t) noexcept
{
    countedFree(p, CALLER);
}

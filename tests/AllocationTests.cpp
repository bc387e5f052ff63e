// Counts every heap allocation made while the processor runs its blocks. The global allocation
// functions of this test binary are replaced: operator new and the C allocator both go through
// the counter, so neither a container nor a JUCE HeapBlock can allocate unseen.

#include "TestSignals.h"

#include <catch2/catch.hpp>

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void* __libc_valloc(size_t);
extern "C" void* __libc_pvalloc(size_t);
extern "C" void __libc_free(void*);

namespace
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted(void* p)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* newOrThrow(std::size_t size)
{
    if (auto* p = counted(__libc_malloc(size == 0 ? 1 : size)))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* malloc(size_t size)
    {
        return counted(__libc_malloc(size));
    }
    void* calloc(size_t n, size_t size)
    {
        return counted(__libc_calloc(n, size));
    }
    void* realloc(void* p, size_t size)
    {
        return counted(__libc_realloc(p, size));
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        return counted(__libc_memalign(alignment, size));
    }
    int posix_memalign(void** out, size_t alignment, size_t size)
    {
        *out = counted(__libc_memalign(alignment, size));
        return *out != nullptr ? 0 : ENOMEM;
    }
    // The older aligned allocators, which libraries such as FFTW still call.
    void* memalign(size_t alignment, size_t size)
    {
        return counted(__libc_memalign(alignment, size));
    }
    void* valloc(size_t size)
    {
        return counted(__libc_valloc(size));
    }
    void* pvalloc(size_t size)
    {
        return counted(__libc_pvalloc(size));
    }
    void free(void* p)
    {
        __libc_free(p);
    }
}

void* operator new(std::size_t size)
{
    return newOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return newOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(__libc_malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(__libc_malloc(size == 0 ? 1 : size));
}
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    __libc_free(p);
}

TEST_CASE("processing allocates nothing, whatever the profile and however the parameters move")
{
    for (const auto rate : {48000.0, 96000.0})
    {
        testing::Host host(rate);
        testing::Transport transport;
        host.processor->setPlayHead(&transport);
        host.set("dropouts", 100.0f);
        host.set("noisemode", 1.0f);
        host.set("noise", 100.0f);
        host.prepare(256);

        const auto voice = testing::speechLike(rate, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        long total = 0;
        for (int block = 0; block < 7 * 120; ++block)
        {
            host.set("type", static_cast<float>((block / 40) % 7));
            host.set("speaker", static_cast<float>(block % 101));
            host.set("quality", static_cast<float>((block * 7) % 101));
            host.set("bypass", block % 50 == 0 ? 1.0f : 0.0f);
            transport.playing = block % 90 != 0;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, voice.data(), 256);

            allocations = 0;
            counting = true;
            host.processor->processBlock(buffer, midi);
            counting = false;
            total += allocations.load();
        }
        INFO(rate);
        CHECK(total == 0);
    }
}

TEST_CASE("the allocation counter sees what it is meant to see")
{
    allocations = 0;
    counting = true;
    void* volatile heapBlock = std::malloc(64);
    auto* volatile object = new juce::AudioBuffer<float>(2, 512);
    void* volatile aligned = memalign(64, 64);
    counting = false;
    std::free(heapBlock);
    delete object;
    std::free(aligned);
    CHECK(allocations.load() >= 4);
}

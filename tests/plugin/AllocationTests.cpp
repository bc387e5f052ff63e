// The processor called directly, as the plug-in wrappers call it: a block must neither allocate,
// free nor lock, whatever the profile and however the parameters move.

#include "helpers/AudioThreadCounters.h"
#include "helpers/Host.h"
#include "line/codecs/CodecPath.h"
#include "shared/HostTransport.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <mutex>
#include <thread>

using namespace linebird;

TEST_CASE(
    "processing allocates, frees and locks nothing, whatever the profile, the codecs and the parameters do")
{
    for (const auto rate : {8000.0, 48000.0, 96000.0, 384000.0})
    {
        testing::Host host(rate);
        HostTransport transport;
        host.processor->setPlayHead(&transport);
        host.set("dropouts", 100.0f);
        host.set("noisemode", 1.0f);
        host.set("noise", 100.0f);
        host.prepare(256);

        const auto voice = testaudio::speechLike(rate, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        testing::AudioThreadCounts total;
        for (int block = 0; block < 7 * 120; ++block)
        {
            host.setType((block / 40) % lineprofile::count);
            host.set("speaker", static_cast<float>(block % 101));
            host.set("quality", static_cast<float>((block * 7) % 101));
            host.set("bypass", block % 50 == 0 ? 1.0f : 0.0f);
            host.set("codec", static_cast<float>((block / 5) % kCodecChoices));
            host.set("jitter", static_cast<float>((block * 3) % 101));
            host.set("drift", static_cast<float>((block * 11) % 201 - 100));
            host.set("dtx", static_cast<float>((block / 3) % 2));
            host.set("fec", static_cast<float>((block / 4) % 2));
            host.set("bridge", static_cast<float>((block / 7) % kCodecChoices));
            transport.playing = block % 90 != 0;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, voice.data(), 256);

            const auto counts = testing::countDuring(
                [&]
                {
                    if (block % 60 == 30)
                        host.processor->processBlockBypassed(buffer, midi);
                    else
                        host.processor->processBlock(buffer, midi);
                });
            total.allocations += counts.allocations;
            total.deallocations += counts.deallocations;
            total.locks += counts.locks;
        }
        INFO(rate);
        CHECK(total.allocations == 0);
        CHECK(total.deallocations == 0);
        CHECK(total.locks == 0);
    }
}

// The codec path alone, with every real codec made from the start (the plug-in makes them on a
// thread of its own, which a short run may outpace): the codec, its mode, DTX, recovery and the
// link changing at every block, over quiet speech and silence so that the encoders' voice activity
// detectors switch.
TEST_CASE(
    "the codec path allocates and locks nothing while its codec, DTX, recovery and link change at every "
    "block")
{
    constexpr int kBlock = 256, kBlocks = 2000;
    CodecPath path(3);
    path.prepare(48000.0, kBlock);
    REQUIRE(path.prepareCodecs());
    auto voice = testaudio::speechLike(48000.0, kBlock * kBlocks, 0.01f);
    std::fill(voice.begin() + kBlock * kBlocks / 2, voice.begin() + kBlock * kBlocks * 3 / 4, 0.0f);
    testing::AudioThreadCounts total;
    for (int block = 0; block < kBlocks; ++block)
    {
        const auto counts = testing::countDuring(
            [&]
            {
                path.select(kRealCodecs[static_cast<size_t>(block / 50) % kRealCodecs.size()],
                            static_cast<float>(block % 11) / 10.0f);
                path.setDtx(block % 2 == 0);
                path.setNetwork({static_cast<float>(block % 5) * 20.0f,
                                 static_cast<float>(block % 9) * 10.0f - 40.0f, block % 3 == 0});
                path.setDropouts(static_cast<float>(block % 7) / 6.0f);
                path.processRun(voice.data() + block * kBlock, kBlock);
            });
        total.allocations += counts.allocations;
        total.deallocations += counts.deallocations;
        total.locks += counts.locks;
    }
    CHECK(path.counts().unsent > 0);
    CHECK(total.allocations == 0);
    CHECK(total.deallocations == 0);
    CHECK(total.locks == 0);
}

TEST_CASE("the counters see allocations, frees and every kind of lock")
{
    std::mutex mutex;
    juce::CriticalSection section;
    const auto counts = testing::countDuring(
        [&]
        {
            void* volatile heapBlock = std::malloc(64);
            auto* volatile object = new juce::AudioBuffer<float>(2, 512);
            std::free(heapBlock);
            delete object;
            mutex.lock();
            mutex.unlock();
            const juce::ScopedLock lock(section);
            const juce::ScopedTryLock tryLock(section);
        });
    CHECK(counts.allocations >= 3);
    CHECK(counts.deallocations >= 3);
    CHECK(counts.locks == 3);
}

TEST_CASE("the counters see a juce::SpinLock that has to wait")
{
    juce::SpinLock spin;
    std::atomic<bool> held{false};
    std::thread holder(
        [&]
        {
            const juce::SpinLock::ScopedLockType lock(spin);
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    while (!held)
        std::this_thread::yield();
    const auto counts = testing::countDuring([&] { const juce::SpinLock::ScopedLockType lock(spin); });
    holder.join();
    CHECK(counts.locks > 0);
}

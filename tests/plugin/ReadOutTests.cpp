/*
 * Runs audio through the plug-in in a test host and checks the two figures it publishes for
 * display, the output level in dB and the call time in seconds. Both are read from the processor
 * between blocks, as an editor would poll them. The level tests cover the peak hold, its fall,
 * bypass and independence from block size. The call time tests cover the two clocks, voice through
 * the gate and the host's transport.
 */
#include "helpers/Host.h"
#include "shared/HostTransport.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

using namespace linebird;

TEST_CASE("the output level holds its peak and falls 1.5 dB per block")
{
    testing::Host host;
    testing::makeLineClean(host);
    host.setType(lineprofile::amRadio);
    host.prepare();
    std::vector<float> levels;
    // The hook runs before each block, so an entry holds what the block before it published. The
    // push after the run adds the last block's reading.
    host.beforeBlock = [&](int) { levels.push_back(host.processor->outputLevelDb.load()); };
    auto input = testaudio::sine(1000.0, 48000.0, 24000, 0.5f);
    // Half a second of tone is followed by one and a half seconds of silence, about 140 blocks.
    // Falling from 0 to -100 dB takes 67 blocks at 1.5 dB each, so the reading has time to reach
    // the floor.
    input.resize(48000 * 2, 0.0f);
    host.run(input, 512);
    levels.push_back(host.processor->outputLevelDb.load());

    const auto loudest = *std::max_element(levels.begin(), levels.end());
    CHECK(loudest > -20.0f);
    CHECK(loudest < 0.0f);
    // Once the line's tail has died away, the held level steps down exactly 1.5 dB per block.
    const auto tail = static_cast<size_t>((24000 + 4096) / 512);
    // The loop ends before the step that lands on -100 dB, since the floor can cut that step
    // short.
    for (size_t b = tail; b + 1 < levels.size() && levels[b + 1] > -100.0f; ++b)
        CHECK(levels[b + 1] - levels[b] == Approx(-1.5f).margin(1.0e-4));
    CHECK(levels.back() == -100.0f);
}

TEST_CASE("bypass shows -100 dB while the peak hold keeps following the line")
{
    testing::Host host;
    host.set("bypass", 1.0f);
    host.set("gate", 0.0f);
    host.prepare();
    const auto tone = testaudio::sine(1000.0, 48000.0, 24000, 0.5f);
    host.run(tone);
    CHECK(host.processor->outputLevelDb.load() == -100.0f);
    host.set("bypass", 0.0f);
    // A single short stretch of silence follows bypass. The reading can only be this high if the
    // hold was fed by the tone while bypass showed -100 dB.
    host.run(std::vector<float>(512, 0.0f));
    CHECK(host.processor->outputLevelDb.load() > -30.0f);
}

TEST_CASE("the call time counts transport play time, or voice time without a transport")
{
    const auto blockSeconds = 512.0 / 48000.0;
    SECTION("without a transport it runs only while a voice passes the gate")
    {
        testing::Host host;
        host.prepare();
        host.run(std::vector<float>(48000, 0.0f));
        CHECK(host.processor->callSeconds.load() == 0.0);
        host.run(testaudio::sine(300.0, 48000.0, 512 * 20, 0.3f));
        CHECK(host.processor->callSeconds.load() == Approx(20 * blockSeconds));
        host.set("bypass", 1.0f);
        // The same voice under bypass adds nothing, so the count stays at the first 20 blocks,
        // about 0.213 seconds.
        host.run(testaudio::sine(300.0, 48000.0, 512 * 20, 0.3f));
        CHECK(host.processor->callSeconds.load() == Approx(20 * blockSeconds));
    }
    SECTION("with a transport it counts play time, restarts on play and freezes on stop")
    {
        testing::Host host;
        HostTransport transport;
        host.processor->setPlayHead(&transport);
        host.prepare();
        const std::vector<float> silence(512 * 10, 0.0f);
        // Silence is used on purpose: with a transport, play time counts even when no voice passes
        // the gate.
        host.run(silence);
        CHECK(host.processor->callSeconds.load() == Approx(10 * blockSeconds));
        transport.playing = false;
        host.run(silence);
        CHECK(host.processor->callSeconds.load() == Approx(10 * blockSeconds));
        transport.playing = true;
        host.run(std::vector<float>(512 * 3, 0.0f));
        // Three blocks, not thirteen: starting to play again begins a new count.
        CHECK(host.processor->callSeconds.load() == Approx(3 * blockSeconds));
    }
}

TEST_CASE("the meter reads the same speech alike at every host block size")
{
    // Speech, and speech in half-second bursts with pauses between, the way a meter meets dialogue.
    // The reading is averaged at the instants where every block size has just published one, every
    // 2048 samples, as the eye averages the editor's polls.
    const auto speech = testaudio::speechLike(48000.0, 48000 * 4, 0.6f);
    auto bursts = speech;
    for (size_t i = 0; i < bursts.size(); ++i)
        if ((i / 24000) % 2 == 1)
            bursts[i] = 0.0f;

    for (const auto* signal : std::array<const std::vector<float>*, 2>{&speech, &bursts})
    {
        std::vector<double> meanReadings;
        // Each of these sizes divides 2048, so every run has a block starting at each multiple of
        // 2048 and averages the same instants.
        for (const auto blockSize : {32, 64, 128, 512, 2048})
        {
            testing::Host host;
            host.prepare(blockSize);
            double sum = 0.0;
            int readings = 0;
            host.beforeBlock = [&](int start)
            {
                if (start % 2048 == 0)
                {
                    sum += host.processor->outputLevelDb.load();
                    ++readings;
                }
            };
            host.run(*signal, blockSize);
            meanReadings.push_back(sum / readings);
        }
        const auto [lowest, highest] = std::minmax_element(meanReadings.begin(), meanReadings.end());
        INFO((signal == &speech ? "speech" : "bursts")
             << ": mean readings at 32, 64, 128, 512 and 2048 samples: " << meanReadings[0] << ", "
             << meanReadings[1] << ", " << meanReadings[2] << ", " << meanReadings[3] << ", "
             << meanReadings[4]);
        CHECK(*highest - *lowest < 1.0);
        // Without this, readings that all sat at the floor would agree and pass.
        CHECK(*lowest > -40.0);
    }
}

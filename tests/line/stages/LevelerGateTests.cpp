// The leveler and the gate, each driven alone.

#include "line/LineProfile.h"
#include "line/stages/Gate.h"
#include "line/stages/Leveler.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <vector>

using namespace linebird;

namespace
{
constexpr double kRate = 48000.0;
constexpr float kFs = 48000.0f;

// Feeds a sine of the given rms and returns the leveler gain after each second.
std::vector<float> levelerGains(Leveler& leveler, float rms, int seconds)
{
    std::vector<float> gains;
    const auto tone = testaudio::sine(440.0, kRate, static_cast<int>(kRate), rms * std::sqrt(2.0f));
    for (int s = 0; s < seconds; ++s)
    {
        for (auto x : tone)
            leveler.process(x);
        gains.push_back(leveler.gain());
    }
    return gains;
}
} // namespace

TEST_CASE("the leveler settles at the gain that brings a steady tone to rms 0.125")
{
    struct Case
    {
        float rms, amount, expectedGain;
    };
    const Case cases[] = {{0.125f, 1.0f, 1.0f}, {0.125f, 0.3f, 1.0f}, {0.01f, 1.0f, 8.0f},
                          {0.01f, 0.5f, 4.5f},  {0.5f, 1.0f, 0.25f},  {0.001f, 1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        INFO("rms " << c.rms << ", leveler " << c.amount);
        Leveler leveler;
        leveler.reset();
        leveler.setBlock(c.amount, kFs);
        CHECK(levelerGains(leveler, c.rms, 8).back() == Approx(c.expectedGain).epsilon(0.01));
    }
}

TEST_CASE("the leveler rises with its 600 ms time constant and holds still in near-silence")
{
    Leveler leveler;
    leveler.reset();
    leveler.setBlock(1.0f, kFs);
    const auto tone = testaudio::sine(440.0, kRate, static_cast<int>(0.6 * kRate), 0.01f * std::sqrt(2.0f));
    for (auto x : tone)
        leveler.process(x);
    // One time constant (less the 50 ms the level detector needs) covers about 60 % of the way to 8.
    CHECK(leveler.gain() == Approx(8.0f - 7.0f * std::exp(-0.55f / 0.6f)).epsilon(0.05));

    const auto settled = levelerGains(leveler, 0.01f, 6).back();
    const auto whisper = testaudio::sine(440.0, kRate, static_cast<int>(2 * kRate), 0.001f);
    for (auto x : whisper)
        leveler.process(x);
    for (int i = 0; i < 48000; ++i)
        leveler.process(0.0f);
    CHECK(leveler.gain() == Approx(settled).epsilon(1.0e-4));
}

TEST_CASE("the gate holds open for 60 ms after the level falls, then closes in 25 ms to 1 - g")
{
    for (const auto rate : {44100.0, 48000.0})
    {
        INFO(rate);
        const auto g = 0.4f;
        Gate gate;
        gate.reset();
        gate.setBlock(g, lineprofile::at(lineprofile::mobile).traits.gate.pushToTalk, rate);

        // A level just above the threshold falls below it on the first silent sample.
        const auto threshold = std::pow(10.0f, (22.0f * g - 52.0f) / 20.0f);
        for (int i = 0; i < static_cast<int>(rate); ++i)
            gate.process(1.001f * threshold);
        CHECK(gate.gain() == Approx(1.0f));

        int openSamples = 0;
        while (gate.process(0.0f).open)
            ++openSamples;
        CHECK(openSamples == static_cast<int>(0.06 * rate));

        const auto closedGain = 1.0f - g;
        const auto start = gate.gain() - closedGain;
        for (int i = 1; i < static_cast<int>(0.025 * rate); ++i)
            gate.process(0.0f);
        CHECK((gate.gain() - closedGain) / start == Approx(std::exp(-1.0f)).epsilon(0.01));
        for (int i = 0; i < static_cast<int>(0.5 * rate); ++i)
            gate.process(0.0f);
        CHECK(gate.gain() == Approx(closedGain).margin(1.0e-4));
    }
}

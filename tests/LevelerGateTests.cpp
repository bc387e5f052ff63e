#include "TestSignals.h"

#include <catch2/catch.hpp>

namespace
{
constexpr double kRate = 48000.0;
constexpr float kFs = 48000.0f;

// Feeds a sine of the given rms and returns the leveler gain after each second.
std::vector<float> levelerGains(Leveler& leveler, float rms, int seconds)
{
    std::vector<float> gains;
    const auto tone = testing::sine(440.0, kRate, static_cast<int>(kRate), rms * std::sqrt(2.0f));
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
    const auto tone = testing::sine(440.0, kRate, static_cast<int>(0.6 * kRate), 0.01f * std::sqrt(2.0f));
    for (auto x : tone)
        leveler.process(x);
    // One time constant (less the 50 ms the level detector needs) covers about 60 % of the way to 8.
    CHECK(leveler.gain() == Approx(8.0f - 7.0f * std::exp(-0.55f / 0.6f)).epsilon(0.05));

    const auto settled = levelerGains(leveler, 0.01f, 6).back();
    const auto whisper = testing::sine(440.0, kRate, static_cast<int>(2 * kRate), 0.001f);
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
        const auto fs = static_cast<float>(rate);
        const auto g = 0.4f;
        Gate gate;
        gate.reset();
        gate.setBlock(g, LinebirdProcessor::traits(lineprofile::mobile).gate.pushToTalk, fs, rate);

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

TEST_CASE("gate ranges by profile: full range, 0.35 of it, and the walkie-talkie closing fully")
{
    struct Case
    {
        int type;
        float gatePercent;
        float closedGain;
    };
    // VINTAGE has a positive gate weight; AM RADIO and WALKIE work at 0.35 of the control.
    const Case cases[] = {
        {0, 100.0f, 0.0f}, {5, 100.0f, 0.65f}, {5, 0.0f, 1.0f}, {4, 50.0f, 0.0f}, {4, 0.0f, 0.0f}};
    constexpr float loud = 0.1f, quiet = 0.003f;
    for (const auto& c : cases)
    {
        INFO("type " << c.type << ", gate " << c.gatePercent);
        testing::Host host;
        testing::makeLineClean(host);
        host.set("type", static_cast<float>(c.type));
        host.set("gate", c.gatePercent);
        host.prepare();
        // A loud tone, then a quiet one under every threshold: what the closed line lets through.
        auto input = testing::sine(1000.0, 48000.0, 144000, loud);
        for (size_t i = 72000; i < input.size(); ++i)
            input[i] *= quiet / loud;
        const auto out = host.run(input);
        const auto openDb = testing::rmsDb(std::vector<float>(out.begin() + 24000, out.begin() + 48000));
        const auto closedDb = testing::rmsDb(std::vector<float>(out.begin() + 120000, out.end()));
        if (c.closedGain > 0.0f)
            CHECK(closedDb - openDb == Approx(20.0 * std::log10(c.closedGain * quiet / loud)).margin(0.3));
        else
            CHECK(closedDb - openDb < -90.0);
    }
}

TEST_CASE("the walkie-talkie's squelch burst starts on closing only above the 0.01 gate threshold")
{
    auto squelchDb = [](float gatePercent)
    {
        testing::Host host;
        testing::makeLineClean(host);
        host.set("type", 4.0f);
        host.set("gate", gatePercent);
        host.prepare();
        auto input = testing::sine(1000.0, 48000.0, 24000, 0.3f);
        input.resize(72000, 0.0f);
        const auto out = host.run(input);
        // From the end of the hold to a few time constants later, latency included.
        return testing::rmsDb(
            std::vector<float>(out.begin() + 24000 + 1024 + 4000, out.begin() + 24000 + 1024 + 16000));
    };
    CHECK(squelchDb(50.0f) > -40.0);
    CHECK(squelchDb(2.0f) < -100.0);
}

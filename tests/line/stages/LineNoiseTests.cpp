// The line noise alone: its envelope, its crackle and its hum.

#include "line/LineProfile.h"
#include "line/stages/LineNoise.h"

#include <catch2/catch.hpp>

#include <cmath>

using namespace linebird;

namespace
{
// How many draws beyond `atLeast` a stage took from `used`, found by stepping a twin generator of
// the same seed.
int drawsTaken(juce::Random& used, juce::int64 seed, int atLeast)
{
    const auto next = used.nextInt();
    juce::Random twin(seed);
    for (int i = 0; i < atLeast; ++i)
        twin.nextInt();
    for (int extra = 0; extra < 100000; ++extra)
    {
        auto probe = twin;
        if (probe.nextInt() == next)
            return extra;
        twin.nextInt();
    }
    return -1;
}
} // namespace

TEST_CASE("the noise envelope rises in 5 ms in the mode Always")
{
    LineNoise noise;
    noise.reset();
    noise.setBlock(lineprofile::at(lineprofile::vintage).traits.noise, 1.0f, true, true, 48000.0);
    for (int i = 0; i < 240; ++i)
        noise.followGate(false);
    CHECK(noise.envelopeLevel() == Approx(1.0f - std::exp(-1.0f)).epsilon(0.01));
}

TEST_CASE("crackle fires about 19.2 times a second on VINTAGE and half as often on AM RADIO")
{
    struct Case
    {
        int type;
        double sampleRate, perSecond;
    };
    const Case cases[] = {{lineprofile::vintage, 48000.0, 19.2},
                          {lineprofile::vintage, 96000.0, 19.2},
                          {lineprofile::amRadio, 48000.0, 9.6}};
    for (const auto& c : cases)
    {
        INFO("type " << c.type << " at " << c.sampleRate);
        LineNoise noise;
        noise.reset();
        noise.setBlock(lineprofile::at(c.type).traits.noise, 1.0f, true, true, c.sampleRate);
        const int seconds = 20;
        const auto samples = static_cast<int>(seconds * c.sampleRate);
        for (int i = 0; i < 2000; ++i)
            noise.followGate(false);
        juce::Random random(99);
        for (int i = 0; i < samples; ++i)
            noise.addAnalogueNoise(0.0f, true, random);
        // Two draws every sample (hiss, crackle test) and one more for each crackle's size.
        const auto crackles = drawsTaken(random, 99, 2 * samples);
        const auto expected = c.perSecond * seconds;
        CHECK(crackles == Approx(expected).margin(4.0 * std::sqrt(expected)));
    }
}

TEST_CASE("the hum's harmonics are the three sines of the plain form, within float rounding")
{
    float worst = 0.0f;
    for (int i = 0; i <= 4800; ++i)
    {
        const auto phi = juce::MathConstants<float>::twoPi * static_cast<float>(i) / 4800.0f;
        const auto plain = std::sin(phi) + 0.5f * std::sin(3.0f * phi) + 0.25f * std::sin(5.0f * phi);
        worst = std::max(worst, std::abs(LineNoise::humWave(phi) - plain));
    }
    CHECK(worst < 2.0e-6f);
}

namespace
{
// Every draw in the middle: no hiss, no crackle, so the analogue noise is the hum alone.
struct MiddleDraws
{
    float nextFloat() noexcept { return 0.5f; }
};
} // namespace

TEST_CASE("the line's hum stays within float rounding of the three sines of its stepped phase")
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        INFO("rate " << rate);
        LineNoise noise;
        noise.reset();
        noise.setBlock(lineprofile::at(lineprofile::vintage).traits.noise, 1.0f, true, true, rate);
        for (int i = 0; i < 100000; ++i)
            noise.followGate(true);
        const auto level = 0.006f * noise.envelopeLevel();

        MiddleDraws draws;
        const auto step = 50.0f / static_cast<float>(rate);
        float phase = 0.0f, worst = 0.0f;
        for (int i = 0; i < static_cast<int>(60.0 * rate); ++i)
        {
            phase += step;
            if (phase > 1.0f)
                phase -= 1.0f;
            const auto phi = juce::MathConstants<float>::twoPi * phase;
            const auto plain = std::sin(phi) + 0.5f * std::sin(3.0f * phi) + 0.25f * std::sin(5.0f * phi);
            worst = std::max(worst, std::abs(noise.addAnalogueNoise(0.0f, true, draws) / level - plain));
        }
        CHECK(worst < 1.0e-5f);
    }
}

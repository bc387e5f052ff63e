#include "TestSignals.h"

#include <catch2/catch.hpp>

namespace
{
std::vector<float> silence(int samples)
{
    return std::vector<float>(static_cast<size_t>(samples), 0.0f);
}

// The line's output for silent input, with the noise mode and amount given.
std::vector<float> noiseOnSilence(int type, float noise, bool always, int samples = 48000)
{
    testing::Host host;
    testing::makeLineClean(host);
    host.set("type", static_cast<float>(type));
    host.set("noise", noise);
    host.set("noisemode", always ? 1.0f : 0.0f);
    host.prepare();
    return host.run(silence(samples));
}

bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float s) { return s == 0.0f; });
}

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

TEST_CASE("silent input: each line's own noise only in the mode Always, and never on the megaphone")
{
    for (int type = 0; type < 7; ++type)
    {
        INFO("type " << type);
        CHECK(allZero(noiseOnSilence(type, 100.0f, false)));
        CHECK(allZero(noiseOnSilence(type, 0.0f, true)));
        const auto always = noiseOnSilence(type, 100.0f, true);
        // WALKIE hisses only while its gate is open, and silence never opens it.
        if (type == lineprofile::megaphone || type == lineprofile::walkie)
            CHECK(allZero(always));
        else
            CHECK(testing::rmsDb(always, 4800) > -75.0);
    }
}

TEST_CASE("the noise envelope rises in 5 ms in the mode Always")
{
    LineNoise noise;
    noise.reset();
    noise.setBlock(LinebirdProcessor::traits(lineprofile::vintage).noise, 1.0f, true, true, 48000.0);
    for (int i = 0; i < 240; ++i)
        noise.followGate(false);
    CHECK(noise.envelopeLevel() == Approx(1.0f - std::exp(-1.0f)).epsilon(0.01));
}

TEST_CASE("line noise fades out when the host transport stops")
{
    testing::Host host;
    testing::Transport transport;
    host.processor->setPlayHead(&transport);
    testing::makeLineClean(host);
    host.set("type", 0.0f);
    host.set("noise", 100.0f);
    host.set("noisemode", 1.0f);
    host.prepare();
    host.beforeBlock = [&](int start) { transport.playing = start < 48000; };
    const auto out = host.run(silence(4 * 48000));
    const auto playingDb = testing::rmsDb(std::vector<float>(out.begin() + 24000, out.begin() + 48000));
    const auto stoppedDb = testing::rmsDb(std::vector<float>(out.begin() + 3 * 48000, out.end()));
    CHECK(playingDb > -60.0);
    CHECK(stoppedDb < playingDb - 60.0);
}

// What a plug-in wrapper reports when its host sends no transport information at all.
struct EmptyPosition : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return PositionInfo{}; }
};

TEST_CASE("a position that carries no transport counts as no transport: the noise stays")
{
    testing::Host host;
    EmptyPosition empty;
    host.processor->setPlayHead(&empty);
    testing::makeLineClean(host);
    host.set("type", 0.0f);
    host.set("noise", 100.0f);
    host.set("noisemode", 1.0f);
    host.prepare();
    const auto out = host.run(silence(48000));
    CHECK(testing::rmsDb(std::vector<float>(out.begin() + 24000, out.end())) > -60.0);
}

TEST_CASE("crackle fires about 19.2 times a second on VINTAGE and half as often on AM RADIO")
{
    struct Case
    {
        int type;
        double sampleRate, perSecond;
    };
    const Case cases[] = {{0, 48000.0, 19.2}, {0, 96000.0, 19.2}, {5, 48000.0, 9.6}};
    for (const auto& c : cases)
    {
        INFO("type " << c.type << " at " << c.sampleRate);
        LineNoise noise;
        noise.reset();
        noise.setBlock(LinebirdProcessor::traits(c.type).noise, 1.0f, true, true, c.sampleRate);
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

TEST_CASE("the walkie-talkie hisses only while its gate is open, and its squelch ignores the noise control")
{
    auto render = [](float noise, bool withVoice)
    {
        testing::Host host;
        testing::makeLineClean(host);
        host.set("type", 4.0f);
        host.set("gate", 50.0f);
        host.set("noise", noise);
        host.prepare();
        std::vector<float> input(96000, 0.0f);
        if (withVoice)
        {
            const auto tone = testing::sine(1000.0, 48000.0, 24000, 0.3f);
            std::copy(tone.begin(), tone.end(), input.begin());
        }
        return host.run(input);
    };
    const auto quietTone = render(0.0f, true);
    const auto noisyTone = render(100.0f, true);
    // While the tone plays, the difference between the two renders is the hiss.
    std::vector<float> hiss(12000);
    for (size_t i = 0; i < hiss.size(); ++i)
        hiss[i] = noisyTone[i + 12000] - quietTone[i + 12000];
    CHECK(testing::rmsDb(hiss) > -70.0);
    // After the hold and the squelch burst, a closed walkie-talkie line is silent.
    CHECK(testing::rmsDb(std::vector<float>(noisyTone.end() - 12000, noisyTone.end())) < -120.0);
    // The squelch sounds at noise 0: it belongs to the radio, not to the line noise.
    CHECK(testing::rmsDb(std::vector<float>(quietTone.begin() + 30000, quietTone.begin() + 40000)) > -45.0);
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

// The line's noise as the processor plays it, following the noise mode, the gate and the host's
// transport; the noise stage alone is tested in tests/line/.

#include "helpers/Host.h"
#include "helpers/Levels.h"
#include "shared/HostTransport.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

using namespace linebird;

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
    host.setType(type);
    host.set("noise", noise);
    host.set("noisemode", always ? 1.0f : 0.0f);
    host.prepare();
    return host.run(silence(samples));
}

bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float s) { return s == 0.0f; });
}
} // namespace

TEST_CASE("silent input: each line's own noise only in the mode Always, and never on the megaphone")
{
    for (int type = 0; type < lineprofile::count; ++type)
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

TEST_CASE("line noise fades out when the host transport stops")
{
    testing::Host host;
    HostTransport transport;
    host.processor->setPlayHead(&transport);
    testing::makeLineClean(host);
    host.setType(lineprofile::vintage);
    host.set("noise", 100.0f);
    host.set("noisemode", 1.0f);
    host.prepare();
    host.beforeBlock = [&](int start) { transport.playing = start < 48000; };
    const auto out = host.run(silence(4 * 48000));
    const auto playingDb = testing::rmsDbBetween(out, 24000, 48000);
    const auto stoppedDb = testing::rmsDbBetween(out, 3 * 48000, out.size());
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
    host.setType(lineprofile::vintage);
    host.set("noise", 100.0f);
    host.set("noisemode", 1.0f);
    host.prepare();
    const auto out = host.run(silence(48000));
    CHECK(testing::rmsDbBetween(out, 24000, out.size()) > -60.0);
}

TEST_CASE("the walkie-talkie hisses only while its gate is open, and its squelch ignores the noise control")
{
    auto render = [](float noise, bool withVoice)
    {
        testing::Host host;
        testing::makeLineClean(host);
        host.setType(lineprofile::walkie);
        host.set("gate", 50.0f);
        host.set("noise", noise);
        host.prepare();
        std::vector<float> input(96000, 0.0f);
        if (withVoice)
        {
            const auto tone = testaudio::sine(1000.0, 48000.0, 24000, 0.3f);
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
    CHECK(testing::rmsDbBetween(noisyTone, noisyTone.size() - 12000, noisyTone.size()) < -120.0);
    // The squelch sounds at noise 0: it belongs to the radio, not to the line noise.
    CHECK(testing::rmsDbBetween(quietTone, 30000, 40000) > -45.0);
}

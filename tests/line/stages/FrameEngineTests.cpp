// The frame engine, its codec and its dropouts, each driven alone.

#include "line/LineProfile.h"
#include "line/stages/FrameEngine.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <atomic>
#include <map>

using namespace linebird;

namespace
{
// Tallies of one run. A free frame is one that no earlier dropout covers, so each start falls on a
// free frame.
struct DropoutStats
{
    int freeFrames = 0, starts = 0;
    std::map<int, int> kinds;   // status -> events
    std::map<int, int> lengths; // frames -> events
};

// Steps a single Dropouts through the given number of frames with fixed controls and records each
// event once, at its first frame. The fixed seed makes the tallies repeatable.
DropoutStats runDropouts(int type, float dr, float q, int frames)
{
    Dropouts dropouts;
    juce::Random random(5);
    DropoutStats stats;
    for (int f = 0; f < frames; ++f)
    {
        // This has to be read before nextFrame, which may itself start a dropout and so change the
        // count.
        const bool free = dropouts.framesLeft() <= 0;
        const auto status = dropouts.nextFrame(lineprofile::at(type), dr, q, random);
        stats.freeFrames += free ? 1 : 0;
        if (free && status != linestatus::onCall)
        {
            ++stats.starts;
            ++stats.kinds[status];
            // The first frame is already spent when framesLeft is read, so a dropout of 2 frames
            // shows 1 left and is filed under 2.
            ++stats.lengths[dropouts.framesLeft() + 1];
        }
    }
    return stats;
}
} // namespace

TEST_CASE("an untouched line gives its input back exactly, N - 1 samples later")
{
    for (const auto frameSize : {1024, 2048})
    {
        INFO("N = " << frameSize);
        // Doubling both the frame size and the rate keeps a frame at 21.3 ms and the bins 46.875
        // Hz apart.
        const auto rate = frameSize == 1024 ? 48000.0 : 96000.0;
        FrameEngine engine;
        engine.prepare(frameSize);
        engine.setBlock(lineprofile::at(lineprofile::amRadio), 0.6f, 0.0f, rate);
        juce::Random random(1);
        std::atomic<int> status{0};
        const auto input = testaudio::whiteNoise(20000, 0.5f);
        float worst = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto out = engine.process(input[i], random, status);
            // Until the first input sample emerges the output must be silent: at N = 1024 outputs
            // 0 to 1022 are zero and output 1023 is input 0.
            const auto expected = i >= static_cast<size_t>(frameSize - 1)
                                      ? input[i - static_cast<size_t>(frameSize - 1)]
                                      : 0.0f;
            worst = std::max(worst, std::abs(out - expected));
        }
        CHECK(worst < 2.0e-6f);
    }
}

TEST_CASE("the codec keeps the strongest bins of the band")
{
    struct Case
    {
        int type;
        float quality;
        int frameSize;
        double rate;
        int lo, hi, kept;
    };
    // The low edge is rounded down to a bin and the high edge up: 300 / 46.875 = 6.4 gives 6, and
    // 3400 / 46.875 = 72.5 gives 73. INTERNET spans 150 - 2 = 148 bins, of which 148 x 0.5 / 0.82
    // = 90.2 leaves 90 kept.
    const Case cases[] = {
        {lineprofile::mobile, 1.0f, 1024, 48000.0, 6, 73, 33},
        {lineprofile::mobile, 0.0f, 1024, 48000.0, 6, 73, 4},
        {lineprofile::internet, 1.0f, 1024, 48000.0, 2, 150, static_cast<int>(148 * (0.5f / 0.82f))},
        {lineprofile::mobile, 1.0f, 2048, 96000.0, 6, 73, 33},
    };
    for (const auto& c : cases)
    {
        INFO("type " << c.type << ", quality " << c.quality << ", N " << c.frameSize);
        ModelledCodec codec;
        codec.prepare(c.frameSize);
        codec.setBlock(lineprofile::at(c.type), c.quality, c.frameSize, c.rate);
        CHECK(codec.bandLow() == c.lo);
        CHECK(codec.bandHigh() == c.hi);
        CHECK(codec.keptBins() == c.kept);
    }
}

TEST_CASE("a codec line at low quality keeps the strong partials and drops a weak one")
{
    // The weak partial is 20 dB below the others but well inside MOBILE's 300 to 3400 Hz, so it is
    // the choice of bins that must remove it, not the band limits.
    const double strong[] = {450.0, 1050.0, 1650.0};
    const double weak = 2700.0;
    auto chord = testaudio::sine(weak, 48000.0, 48000, 0.01f);
    for (const auto f : strong)
    {
        const auto partial = testaudio::sine(f, 48000.0, 48000, 0.1f);
        for (size_t i = 0; i < chord.size(); ++i)
            chord[i] += partial[i];
    }

    FrameEngine engine;
    engine.prepare(1024);
    engine.setBlock(lineprofile::at(lineprofile::mobile), 0.0f, 0.0f, 48000.0);
    juce::Random random(1);
    std::atomic<int> status{0};
    std::vector<float> out(chord.size());
    for (size_t i = 0; i < chord.size(); ++i)
        out[i] = engine.process(chord[i], random, status);

    // Amplitude of one partial in the output, by projection onto it.
    auto amplitude = [&](double f)
    {
        double c = 0, s = 0;
        // The first 4096 samples, four frames, are left out so that the engine's delay and
        // start-up do not dilute the sums.
        const size_t from = 4096, to = out.size();
        for (size_t i = from; i < to; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * f * static_cast<double>(i) / 48000.0;
            c += out[i] * std::cos(phase);
            s += out[i] * std::sin(phase);
        }
        // Taking the cosine and sine sums together makes the result independent of phase, and so
        // of the engine's delay. A sine of amplitude 0.1 over n samples sums to about 0.05 n,
        // which the factor 2 / n turns back into 0.1.
        return 2.0 * std::hypot(c, s) / static_cast<double>(to - from);
    };
    // Four bins hold three partials' main lobes, and levels move in 6.5 dB steps: the strong
    // partials come through, though not untouched.
    for (const auto f : strong)
        CHECK(20.0 * std::log10(amplitude(f) / 0.1) == Approx(0.0).margin(7.0));
    // The limit is 0.001, a tenth of the amplitude that went in.
    CHECK(amplitude(weak) < 0.1 * 0.01);
}

TEST_CASE("dropout events by profile: chance, kind and length")
{
    struct Case
    {
        int type;
        float dr, q;
        double chance;
        bool garbles;
    };
    const Case cases[] = {
        {lineprofile::mobile, 1.0f, 0.0f, 0.12, true},
        {lineprofile::mobile, 1.0f, 1.0f, 0.06, true},
        {lineprofile::internet, 1.0f, 0.0f, 0.144, true},
        {lineprofile::vintage, 1.0f, 0.0f, 0.03, false},
        {lineprofile::walkie, 0.5f, 0.5f, 0.5 * 0.25 * 0.09, false},
        {lineprofile::megaphone, 1.0f, 0.0f, 0.0, false},
    };
    for (const auto& c : cases)
    {
        INFO("type " << c.type << ", dropouts " << c.dr << ", quality " << c.q);
        const auto stats = runDropouts(c.type, c.dr, c.q, 200000);
        // The chance applies per free frame; dividing by all frames would read too low, because no
        // event can start while another is running.
        const auto measured = static_cast<double>(stats.starts) / stats.freeFrames;
        CHECK(measured == Approx(c.chance).margin(0.004));
        // MEGAPHONE never starts a dropout, which would leave a division by zero and empty maps
        // below. The other chances all exceed the margin, so a run without starts has already
        // failed the check above.
        if (stats.starts == 0)
            continue;
        const auto garbled = stats.kinds.count(linestatus::garbled) ? stats.kinds.at(linestatus::garbled) : 0;
        if (c.garbles)
        {
            CHECK(static_cast<double>(garbled) / stats.starts == Approx(0.55).margin(0.02));
            // The map is sorted by length, so its first key is the shortest event and its last the
            // longest: dropouts run from 2 to 7 frames.
            CHECK(stats.lengths.begin()->first == 2);
        }
        else
        {
            CHECK(garbled == 0);
            CHECK(stats.lengths.begin()->first == 2);
        }
        CHECK(stats.lengths.rbegin()->first == 7);
    }
}

TEST_CASE("a running dropout plays to its end after the control goes to zero")
{
    Dropouts dropouts;
    juce::Random random(11);
    const auto& mobile = lineprofile::at(lineprofile::mobile);
    // The call that ends this loop has already played the dropout's first frame, so framesLeft
    // then counts only the frames still to come.
    while (dropouts.nextFrame(mobile, 1.0f, 0.0f, random) == linestatus::onCall)
    {
    }
    const auto remaining = dropouts.framesLeft();
    for (int f = 0; f < remaining; ++f)
        CHECK(dropouts.nextFrame(mobile, 0.0f, 0.0f, random) != linestatus::onCall);
    // With the control at full, MOBILE at quality 0 starts a dropout on about 12 % of free frames,
    // so 1000 frames without one show that zero really stops new events.
    for (int f = 0; f < 1000; ++f)
        CHECK(dropouts.nextFrame(mobile, 0.0f, 0.0f, random) == linestatus::onCall);
}

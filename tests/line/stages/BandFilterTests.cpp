/*
 * Measures the gain of the band and post filters with one steady sine at a time, and compares
 * single Biquad sections with JUCE's IIR filter sample by sample. For the gain tests each profile
 * gets fresh stages set up for the host rate, and gainDb drives them at an edge, at the band's
 * centre or an octave outside. The expected edges are written out here instead of being read from
 * the profile, so a changed profile value fails a check.
 */
#include "helpers/Levels.h"
#include "line/stages/BandFilters.h"
#include "line/stages/PostFilters.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <functional>

using namespace linebird;

namespace
{
// Gain in dB of a steady sine through a stage, measured after it has settled.
template <typename Stage> double gainDb(Stage& stage, double frequency, double sampleRate)
{
    // One stage is measured at several frequencies in turn, so what the previous sine left in its
    // state has to go first.
    stage.clear();
    const auto samples = static_cast<int>(sampleRate);
    auto signal = testaudio::sine(frequency, sampleRate, samples);
    // The input level is taken before the loop, which overwrites the signal in place.
    const auto inDb = testing::rmsDb(signal, samples / 2);
    for (auto& s : signal)
        s = stage.process(s);
    return testing::rmsDb(signal, samples / 2) - inDb;
}

// Half power: 10 log10(0.5) = -3.0103.
constexpr double kCornerDb = -3.0103;
} // namespace

TEST_CASE("every profile's band and post filters put -3 dB exactly at their edges")
{
    struct Edges
    {
        int profile;
        double bandLow, bandHigh, postLow, postHigh;
    };
    // Each post band is wider than the band before it, with the low edge times 0.8 and the high
    // edge times 1.15: 300 to 3400 Hz becomes 240 to 3910 Hz.
    const Edges table[] = {
        {lineprofile::vintage, 300, 3400, 240, 3910},   {lineprofile::mobile, 300, 3400, 240, 3910},
        {lineprofile::internet, 120, 7000, 96, 8050},   {lineprofile::speakerphone, 260, 6000, 208, 6900},
        {lineprofile::walkie, 500, 2800, 400, 3220},    {lineprofile::amRadio, 150, 4500, 120, 5175},
        {lineprofile::megaphone, 450, 4200, 360, 4830},
    };
    for (const auto sampleRate : {44100.0, 48000.0, 96000.0})
    {
        for (const auto& e : table)
        {
            INFO("profile " << e.profile << " at " << sampleRate << " Hz");
            const auto& p = lineprofile::at(e.profile);
            const auto fs = static_cast<float>(sampleRate);
            BandFilters band;
            band.setup(p, fs);
            PostFilters post;
            post.setup(p, fs);

            // The two edges of every band lie far enough apart not to touch each other's corner.
            CHECK(gainDb(band, e.bandLow, sampleRate) == Approx(kCornerDb).margin(0.03));
            CHECK(gainDb(band, e.bandHigh, sampleRate) == Approx(kCornerDb).margin(0.03));
            CHECK(gainDb(post, e.postLow, sampleRate) == Approx(kCornerDb).margin(0.03));
            CHECK(gainDb(post, e.postHigh, sampleRate) == Approx(kCornerDb).margin(0.03));

            const auto centre = std::sqrt(e.bandLow * e.bandHigh);
            CHECK(gainDb(band, centre, sampleRate) == Approx(0.0).margin(0.3));
            // An octave outside, a fourth-order Butterworth slope is about 24 dB down and a
            // third-order one only 18, so the limit tells them apart. The highest probe, 14000 Hz,
            // still lies below half of 44100 Hz.
            CHECK(gainDb(band, e.bandHigh * 2.0, sampleRate) < -22.0);
            CHECK(gainDb(band, e.bandLow / 2.0, sampleRate) < -22.0);
            CHECK(gainDb(post, centre, sampleRate) == Approx(0.0).margin(0.3));
        }
    }
}

TEST_CASE("at an 8 kHz host rate the low-pass edges stop at 3600 Hz")
{
    const double sampleRate = 8000.0;
    struct Case
    {
        int profile;
        double bandHigh, postHigh;
    };
    // INTERNET and MEGAPHONE would lie above 0.45 x 8000; WALKIE keeps both of its own edges.
    const Case cases[] = {{lineprofile::internet, 3600, 3600},
                          {lineprofile::megaphone, 3600, 3600},
                          {lineprofile::walkie, 2800, 3220}};
    for (const auto& c : cases)
    {
        INFO("profile " << c.profile);
        BandFilters band;
        band.setup(lineprofile::at(c.profile), 8000.0f);
        PostFilters post;
        post.setup(lineprofile::at(c.profile), 8000.0f);
        CHECK(gainDb(band, c.bandHigh, sampleRate) == Approx(kCornerDb).margin(0.03));
        CHECK(gainDb(post, c.postHigh, sampleRate) == Approx(kCornerDb).margin(0.03));
    }
}

TEST_CASE("the inlined sections compute exactly what JUCE's IIR filter computes")
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    struct Case
    {
        const char* kind;
        std::function<void(Biquad&)> set;
        Coefficients::Ptr juceCoefficients;
    };
    // Biquad takes the peak gain in decibels but JUCE takes a linear factor, so 12 dB is converted
    // to about 3.98 for JUCE.
    const Case cases[] = {
        {"high-pass", [](Biquad& b) { b.setHighPass(48000.0f, 300.0f, 0.541f); },
         Coefficients::makeHighPass(48000.0, 300.0f, 0.541f)},
        {"low-pass", [](Biquad& b) { b.setLowPass(44100.0f, 3400.0f, 1.307f); },
         Coefficients::makeLowPass(44100.0, 3400.0f, 1.307f)},
        {"peak", [](Biquad& b) { b.setPeak(96000.0f, 1200.0f, 2.2f, 12.0f); },
         Coefficients::makePeakFilter(96000.0, 1200.0f, 2.2f, juce::Decibels::decibelsToGain(12.0f))},
    };
    const auto noise = testaudio::whiteNoise(48000, 0.8f);
    for (const auto& c : cases)
    {
        INFO(c.kind);
        Biquad ours;
        c.set(ours);
        juce::dsp::IIR::Filter<float> theirs(c.juceCoefficients);
        int mismatches = 0;
        // Equality is exact: even a last-bit difference in a coefficient or in the order of the
        // arithmetic counts, and feedback can carry it into later samples.
        for (auto x : noise)
            mismatches += ours.process(x) != theirs.processSample(x) ? 1 : 0;
        CHECK(mismatches == 0);
    }
}

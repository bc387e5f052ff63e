#include "line/stages/ModelledCodec.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <complex>
#include <iterator>
#include <vector>

using namespace linebird;

namespace
{
// The codec written the plain way, bin by bin with an arc tangent, a cosine and a sine, as the
// sound was first designed. The shipped codec skips the trigonometry; it must stay this sound.
struct PlainCodec
{
    std::vector<float> lastGood;

    void process(float* frameBins, const LineProfile& p, float q, int n, double rate, bool garbled,
                 juce::Random& random)
    {
        const int bins = n / 2 + 1;
        lastGood.resize(static_cast<size_t>(bins), 0.0f);
        const auto s = std::max(garbled ? 0.5f : 0.0f, p.codecAmount);
        std::vector<float> mags(static_cast<size_t>(bins));
        for (int k = 0; k < bins; ++k)
            mags[static_cast<size_t>(k)] =
                std::abs(std::complex<float>(frameBins[2 * k], frameBins[2 * k + 1]));
        auto keep = std::min(1.0f, (0.05f + 0.45f * q) / (0.4f + 0.6f * s));
        keep = std::max(keep, 0.03f);
        const auto lo =
            std::max(1, static_cast<int>(static_cast<float>(p.lowHz * static_cast<float>(n)) / rate));
        const auto hi = std::min(
            n / 2, static_cast<int>(static_cast<float>(p.highHz * static_cast<float>(n)) / rate) + 1);
        const auto count = std::max(4, static_cast<int>(static_cast<float>(hi - lo) * keep));
        auto sorted = mags;
        std::nth_element(sorted.begin(), sorted.begin() + (bins - count), sorted.end());
        const auto threshold = sorted[static_cast<size_t>(bins - count)];
        const auto step = s * (1.5f + 5.0f * (1.0f - q));
        for (int k = 0; k < bins; ++k)
        {
            auto m = garbled ? lastGood[static_cast<size_t>(k)] : mags[static_cast<size_t>(k)];
            if (!garbled && m < threshold)
                m = 0.0f;
            if (step > 0.1f && m > 0.0f)
            {
                auto d = 20.0f * std::log10(m + 1.0e-12f);
                d = std::round(d / step) * step;
                m = std::pow(10.0f, d / 20.0f);
            }
            auto phi = std::atan2(frameBins[2 * k + 1], frameBins[2 * k]);
            if (garbled)
                phi = random.nextFloat() * juce::MathConstants<float>::twoPi;
            frameBins[2 * k] = m * std::cos(phi);
            frameBins[2 * k + 1] = m * std::sin(phi);
        }
        if (!garbled)
            lastGood = mags;
    }
};
} // namespace

TEST_CASE("the codec sounds as its plain form does, within float rounding")
{
    constexpr int n = 1024;
    juce::dsp::FFT fft(10);
    const auto voice = testaudio::speechLike(48000.0, 48000);
    for (const auto type : {lineprofile::mobile, lineprofile::internet, lineprofile::speakerphone})
    {
        for (const auto q : {0.0f, 0.6f, 1.0f})
        {
            INFO("type " << type << ", quality " << q);
            const auto& p = lineprofile::at(type);
            ModelledCodec codec;
            codec.prepare(n);
            codec.setBlock(p, q, n, 48000.0);
            PlainCodec plain;
            juce::Random fastRandom(8), plainRandom(8);
            float worst = 0.0f, loudest = 0.0f;
            for (int frame = 0; frame < 60; ++frame)
            {
                std::vector<float> frameBins(2 * n, 0.0f);
                std::copy(voice.begin() + frame * 512, voice.begin() + frame * 512 + n, frameBins.begin());
                fft.performRealOnlyForwardTransform(frameBins.data());
                auto expected = frameBins;
                const bool garbled = frame % 7 == 6;
                if (garbled)
                    codec.garble(frameBins.data(), fastRandom);
                else
                    codec.keepStrongestBins(frameBins.data());
                plain.process(expected.data(), p, q, n, 48000.0, garbled, plainRandom);
                for (int i = 0; i < n + 2; ++i)
                {
                    worst = std::max(worst, std::abs(frameBins[static_cast<size_t>(i)] -
                                                     expected[static_cast<size_t>(i)]));
                    loudest = std::max(loudest, std::abs(expected[static_cast<size_t>(i)]));
                }
            }
            CHECK(loudest > 1.0f);
            CHECK(worst <= 1.0e-5f * loudest);
        }
    }
}

// The codec keeps the levels it has stepped to between frames; a quality that changes from frame
// to frame changes the steps, and no frame may land on the levels of another frame's steps.
TEST_CASE("a codec whose quality moves every frame steps exactly as a new one")
{
    constexpr int n = 1024;
    juce::dsp::FFT fft(10);
    const auto voice = testaudio::speechLike(48000.0, 48000);
    const auto& p = lineprofile::at(lineprofile::internet);
    const float qualities[] = {0.0f, 0.6f, 0.25f, 0.6f, 1.0f, 0.05f};
    ModelledCodec moving;
    moving.prepare(n);
    for (int frame = 0; frame < 60; ++frame)
    {
        const auto q = qualities[frame % static_cast<int>(std::size(qualities))];
        INFO("frame " << frame << ", quality " << q);
        std::vector<float> frameBins(2 * n, 0.0f);
        std::copy(voice.begin() + frame * 512, voice.begin() + frame * 512 + n, frameBins.begin());
        fft.performRealOnlyForwardTransform(frameBins.data());
        auto expected = frameBins;
        ModelledCodec fresh;
        fresh.prepare(n);
        fresh.setBlock(p, q, n, 48000.0);
        fresh.keepStrongestBins(expected.data());
        moving.setBlock(p, q, n, 48000.0);
        moving.keepStrongestBins(frameBins.data());
        CHECK(frameBins == expected);
    }
}

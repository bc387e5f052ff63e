#pragma once

// The test audio the tests, the benchmark and the soak run feed the line.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace testaudio
{
inline std::vector<float> sine(double frequency, double sampleRate, int samples, float amplitude = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<size_t>(i)] =
            amplitude *
            static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return out;
}

inline std::vector<float> whiteNoise(int samples, float amplitude, int seed = 7)
{
    juce::Random random(seed);
    std::vector<float> out(static_cast<size_t>(samples));
    for (auto& s : out)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return out;
}

// A voice-like test signal: a 140 Hz pulse train through two formant resonators, with syllables
// switching on and off four times a second so gates and noise envelopes move.
inline std::vector<float> speechLike(double sampleRate, int samples, float amplitude = 0.3f)
{
    std::vector<float> out(static_cast<size_t>(samples));
    const auto fs = static_cast<float>(sampleRate);
    auto resonator = [fs](float f, float r)
    {
        const auto w = juce::MathConstants<float>::twoPi * f / fs;
        return std::array<float, 2>{2.0f * r * std::cos(w), -r * r};
    };
    const auto f1 = resonator(700.0f, 0.995f), f2 = resonator(1700.0f, 0.99f);
    float a1 = 0, a2 = 0, b1 = 0, b2 = 0, phase = 0;
    for (int i = 0; i < samples; ++i)
    {
        phase += 140.0f / fs;
        const bool pulse = phase >= 1.0f;
        if (pulse)
            phase -= 1.0f;
        const bool voiced = std::fmod(static_cast<float>(i) / fs, 0.25f) < 0.17f;
        const auto excitation = pulse && voiced ? 1.0f : 0.0f;
        const auto a = excitation + f1[0] * a1 + f1[1] * a2;
        a2 = a1;
        a1 = a;
        const auto b = a + f2[0] * b1 + f2[1] * b2;
        b2 = b1;
        b1 = b;
        out[static_cast<size_t>(i)] = b;
    }
    float peak = 0.0f;
    for (auto s : out)
        peak = std::max(peak, std::abs(s));
    for (auto& s : out)
        s *= amplitude / peak;
    return out;
}
} // namespace testaudio

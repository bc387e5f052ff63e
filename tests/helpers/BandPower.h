#pragma once

#include "line/RealFft.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace testing
{
// Power above and below a frequency, from windowed 4096-point spectra from `from` on, past where
// the line has settled.
struct BandPower
{
    double below = 0.0, above = 0.0;
};

inline BandPower powerAround(const std::vector<float>& audio, double rate, double split, size_t from)
{
    constexpr int n = 4096;
    linebird::RealFft fft(n);
    BandPower power;
    for (auto start = from; start + n <= audio.size(); start += n / 2)
    {
        for (int k = 0; k < n; ++k)
        {
            // Blackman-Harris: its side lobes stay below the -60 dB being measured.
            const auto x = juce::MathConstants<double>::twoPi * k / n;
            const auto w =
                0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            fft.samples()[k] = static_cast<float>(audio[start + static_cast<size_t>(k)] * w);
        }
        fft.forward();
        for (int bin = 1; bin <= n / 2; ++bin)
        {
            const double re = fft.bins()[2 * bin], im = fft.bins()[2 * bin + 1];
            (bin * rate / n < split ? power.below : power.above) += re * re + im * im;
        }
    }
    return power;
}
} // namespace testing

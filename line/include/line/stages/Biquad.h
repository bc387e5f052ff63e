#pragma once

#include "line/Nonblocking.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>

namespace linebird
{
// Low-pass edges stay at or below 0.45 of the rate so a low host rate never folds them over.
inline float belowNyquist(float frequency, float fs) noexcept LINEBIRD_NONBLOCKING
{
    return std::min(0.45f * fs, frequency);
}

// A second-order section in transposed direct form II, with the coefficients of JUCE's IIR
// coefficient makers and the same arithmetic as JUCE's IIR filter, inlined: the chain runs eleven
// of these per sample. New coefficients keep the delay state, so a profile or speaker change on
// the audio thread never clicks, clears or allocates.
class Biquad
{
public:
    void setHighPass(float fs, float frequency, float q) noexcept LINEBIRD_NONBLOCKING
    {
        assign(LINEBIRD_UNCHECKED_CALL(
            juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass(fs, frequency, q)));
    }

    void setLowPass(float fs, float frequency, float q) noexcept LINEBIRD_NONBLOCKING
    {
        assign(
            LINEBIRD_UNCHECKED_CALL(juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass(fs, frequency, q)));
    }

    void setPeak(float fs, float frequency, float q, float gainDb) noexcept LINEBIRD_NONBLOCKING
    {
        const auto gainFactor = std::max(1.0e-15f, std::pow(10.0f, gainDb / 20.0f));
        assign(LINEBIRD_UNCHECKED_CALL(
            juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter(fs, frequency, q, gainFactor)));
    }

    void clear()
    {
        s1 = 0.0f;
        s2 = 0.0f;
    }

    float process(float x) noexcept LINEBIRD_NONBLOCKING
    {
        const auto y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }

private:
    // Values in the order b0, b1, b2, a0, a1, a2, normalised by a0 as JUCE normalises them.
    void assign(const std::array<float, 6>& c) noexcept
    {
        const auto a0Inverse = 1.0f / c[3];
        b0 = c[0] * a0Inverse;
        b1 = c[1] * a0Inverse;
        b2 = c[2] * a0Inverse;
        a1 = c[4] * a0Inverse;
        a2 = c[5] * a0Inverse;
    }

    // Flat until its first coefficients arrive.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};

// Two sections with Q 0.541 and 1.307 run in series: a fourth-order Butterworth-shaped slope.
class FourthOrder
{
public:
    void setHighPass(float fs, float frequency) noexcept LINEBIRD_NONBLOCKING
    {
        a.setHighPass(fs, frequency, kQa);
        b.setHighPass(fs, frequency, kQb);
    }

    void setLowPass(float fs, float frequency) noexcept LINEBIRD_NONBLOCKING
    {
        a.setLowPass(fs, frequency, kQa);
        b.setLowPass(fs, frequency, kQb);
    }

    void clear()
    {
        a.clear();
        b.clear();
    }

    float process(float x) noexcept LINEBIRD_NONBLOCKING { return b.process(a.process(x)); }

private:
    static constexpr float kQa = 0.541f;
    static constexpr float kQb = 1.307f;
    Biquad a, b;
};
} // namespace linebird

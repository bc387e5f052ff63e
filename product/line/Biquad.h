#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// A second-order section whose coefficient storage is made once. New coefficients are written
// into that storage, so a profile or speaker change on the audio thread never allocates, and
// the section's delay state is kept across a change.
class Biquad
{
public:
    Biquad() { section.reset(); }

    void setHighPass(float fs, float frequency, float q)
    {
        assign(juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass(fs, frequency, q));
    }

    void setLowPass(float fs, float frequency, float q)
    {
        assign(juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass(fs, frequency, q));
    }

    void setPeak(float fs, float frequency, float q, float gainDb)
    {
        const auto gainFactor = std::max(1.0e-15f, std::pow(10.0f, gainDb / 20.0f));
        assign(juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter(fs, frequency, q, gainFactor));
    }

    void clear() { section.reset(); }
    float process(float x) noexcept { return section.processSample(x); }

private:
    void assign(const std::array<float, 6>& values) { *section.coefficients = values; }

    // Starts as a flat second-order section so its order, and the state memory, never change.
    juce::dsp::IIR::Filter<float> section{
        new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)};
};

// Two sections with Q 0.541 and 1.307 run in series: a fourth-order Butterworth-shaped slope.
class FourthOrder
{
public:
    void setHighPass(float fs, float frequency)
    {
        a.setHighPass(fs, frequency, kQa);
        b.setHighPass(fs, frequency, kQb);
    }

    void setLowPass(float fs, float frequency)
    {
        a.setLowPass(fs, frequency, kQa);
        b.setLowPass(fs, frequency, kQb);
    }

    void clear()
    {
        a.clear();
        b.clear();
    }

    float process(float x) noexcept { return b.process(a.process(x)); }

private:
    static constexpr float kQa = 0.541f;
    static constexpr float kQb = 1.307f;
    Biquad a, b;
};

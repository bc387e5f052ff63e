#pragma once

#include "line/Nonblocking.h"

#include <memory>

namespace linebird
{
// A real FFT of one power-of-two size that allocates nothing while it runs. JUCE's FFT hands
// FFTW one array to read and write, and FFTW's in-place real transforms take a scratch buffer
// from the heap on every call; these plans work between two buffers of their own, which the
// caller fills and reads directly, so no frame is copied in or out.
class RealFft
{
public:
    explicit RealFft(int size);
    ~RealFft();

    // `size` samples.
    float* samples() noexcept LINEBIRD_NONBLOCKING;
    // size / 2 + 1 (re, im) pairs, the layout of juce::dsp::FFT's real-only transforms without the
    // negative frequencies.
    float* bins() noexcept LINEBIRD_NONBLOCKING;

    // The samples into bins.
    void forward() noexcept LINEBIRD_NONBLOCKING;
    // The bins back into samples, unscaled: a round trip gives `size` times the samples. The bins
    // are left undefined.
    void inverse() noexcept LINEBIRD_NONBLOCKING;

private:
    struct Plans;
    std::unique_ptr<Plans> plans;
};
} // namespace linebird

#pragma once

#include "product/Nonblocking.h"

#include <memory>

// A real FFT of one power-of-two size that allocates nothing while it runs. JUCE's FFT hands
// FFTW one array to read and write, and FFTW's in-place real transforms take a scratch buffer
// from the heap on every call; these plans read one buffer of their own and write another.
class RealFft
{
public:
    explicit RealFft(int size);
    ~RealFft();

    // The layout of juce::dsp::FFT's real-only transforms without the negative frequencies:
    // forward turns `size` samples into size / 2 + 1 (re, im) pairs in place, inverse turns them
    // back, scaled by 1 / size so that a round trip gives the samples back.
    void forward(float* data) noexcept LINEBIRD_NONBLOCKING;
    void inverse(float* data) noexcept LINEBIRD_NONBLOCKING;

private:
    struct Plans;
    std::unique_ptr<Plans> plans;
};

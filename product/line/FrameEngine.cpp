/*
 * Runs the line's spectral stage on half-overlapping frames. A frame is windowed out of the input
 * ring, transformed, silenced, garbled, coded or left as it is, then transformed back and added
 * into the output ring. The dropout status picks the branch and is published for readers outside.
 * prepare must come first, then setBlock, since processFrame uses the profile it stores.
 */
#include "product/line/FrameEngine.h"

#include <cmath>

void FrameEngine::prepare(int newFrameSize)
{
    frameSize = newFrameSize;
    hop = frameSize / 2;
    fft = std::make_unique<juce::dsp::FFT>(static_cast<int>(std::round(std::log2(frameSize))));

    const auto n = static_cast<size_t>(frameSize);
    window.resize(n);
    // The root of a Hann window is applied before the transform and again after it. The two
    // multiply to a Hann, and Hanns half a frame apart sum to 1.
    for (size_t k = 0; k < n; ++k)
        window[k] = static_cast<float>(std::sqrt(
            0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * static_cast<double>(k) / frameSize)));
    inputRing.assign(n, 0.0f);
    // JUCE's real-only transforms need twice the frame size as workspace.
    work.assign(2 * n, 0.0f);
    accumulator.assign(2 * n, 0.0f);
    inputPosition = samplesSinceFrame = readPosition = 0;
    dropouts.reset();
    lineCodec.prepare(frameSize);
}

void FrameEngine::setBlock(const LineProfile& lineProfile, float quality, float dropoutAmount,
                           double sampleRate)
{
    // Only the address is kept, so the profile must outlive the frames that use it.
    profile = &lineProfile;
    q = quality;
    dr = dropoutAmount;
    lineCodec.setBlock(lineProfile, quality, frameSize, sampleRate);
}

void FrameEngine::loadWindowedFrame() noexcept
{
    for (int k = 0; k < frameSize; ++k)
        work[static_cast<size_t>(k)] =
            inputRing[static_cast<size_t>((inputPosition + k) % frameSize)] * window[static_cast<size_t>(k)];
    std::fill(work.begin() + frameSize, work.end(), 0.0f);
}

void FrameEngine::overlapAdd() noexcept
{
    const auto ringSize = 2 * frameSize;
    for (int k = 0; k < frameSize; ++k)
        accumulator[static_cast<size_t>((readPosition + k) % ringSize)] +=
            work[static_cast<size_t>(k)] * window[static_cast<size_t>(k)];
}

void FrameEngine::processFrame(juce::Random& random, std::atomic<int>& lineStatus) noexcept
{
    loadWindowedFrame();
    fft->performRealOnlyForwardTransform(work.data());

    const auto status = dropouts.nextFrame(*profile, dr, q, random);
    lineStatus.store(status);

    if (status == Dropouts::silenced)
        std::fill(work.begin(), work.end(), 0.0f);
    else if (status == Dropouts::garbled || profile->codecAmount > 0.0f)
        lineCodec.process(work.data(), status == Dropouts::garbled, random);
    else
        lineCodec.rememberMagnitudes(work.data());

    fft->performRealOnlyInverseTransform(work.data());
    overlapAdd();
}

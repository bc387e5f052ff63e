#include "line/stages/FrameEngine.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
void FrameEngine::prepare(int newFrameSize)
{
    size(newFrameSize);
    if (fft == nullptr)
        fft = std::make_unique<RealFft>(frameSize);
}

// A transform of another size is dropped; one of this size is kept.
void FrameEngine::size(int newFrameSize)
{
    if (newFrameSize != frameSize)
        fft.reset();
    frameSize = newFrameSize;
    hop = frameSize / 2;

    const auto n = static_cast<size_t>(frameSize);
    window.resize(n);
    for (size_t k = 0; k < n; ++k)
        window[k] = static_cast<float>(std::sqrt(
            0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * static_cast<double>(k) / frameSize)));
    // The inverse transform leaves its samples `frameSize` times too loud. The window takes the
    // 1 / frameSize along; being a power of two, it changes no sample's rounding.
    const auto inverseScale = 1.0f / static_cast<float>(frameSize);
    scaledWindow.resize(n);
    std::transform(window.begin(), window.end(), scaledWindow.begin(),
                   [inverseScale](float w) { return w * inverseScale; });
    inputRing.assign(n, 0.0f);
    spareSpectrum.assign(n + 2, 0.0f);
    accumulator.assign(2 * n, 0.0f);
    lastGoodFrame.assign(n, 0.0f);
    lastGoodFramePending = false;
    inputPosition = samplesSinceFrame = readPosition = 0;
    dropouts.reset();
    lineCodec.prepare(frameSize);
}

void FrameEngine::setBlock(const LineProfile& lineProfile, float quality, float dropoutAmount,
                           double sampleRate) noexcept LINEBIRD_NONBLOCKING
{
    profile = &lineProfile;
    q = quality;
    dr = dropoutAmount;
    lineCodec.setBlock(lineProfile, quality, frameSize, sampleRate);
}

// The ring from its oldest sample on, in two straight runs: from the write position to the end,
// then from the start.
void FrameEngine::loadWindowedFrame(float* out) noexcept
{
    const auto* ring = inputRing.data();
    const auto* w = window.data();
    const auto firstRun = frameSize - inputPosition;
    for (int k = 0; k < firstRun; ++k)
        out[k] = ring[inputPosition + k] * w[k];
    for (int k = firstRun; k < frameSize; ++k)
        out[k] = ring[k - firstRun] * w[k];
}

void FrameEngine::overlapAdd(const float* frame, const std::vector<float>& synthesisWindow) noexcept
{
    auto* acc = accumulator.data();
    const auto* w = synthesisWindow.data();
    const auto firstRun = std::min(frameSize, 2 * frameSize - readPosition);
    for (int k = 0; k < firstRun; ++k)
        acc[readPosition + k] += frame[k] * w[k];
    for (int k = firstRun; k < frameSize; ++k)
        acc[k - firstRun] += frame[k] * w[k];
}

// Both rings in at most two straight runs each: up to the ring's end, then from its start.
void FrameEngine::pushInput(const float* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    const auto firstRun = std::min(count, frameSize - inputPosition);
    std::copy_n(samples, firstRun, inputRing.begin() + inputPosition);
    std::copy_n(samples + firstRun, count - firstRun, inputRing.begin());
    inputPosition = firstRun < count ? count - firstRun : inputPosition + count;
    if (inputPosition == frameSize)
        inputPosition = 0;
}

// Each slot is read once and left empty for the frame that will overlap it next.
void FrameEngine::pullOutput(float* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    const auto ringSize = 2 * frameSize;
    const auto firstRun = std::min(count, ringSize - readPosition);
    const auto from = accumulator.begin() + readPosition;
    std::copy_n(from, firstRun, samples);
    std::fill_n(from, firstRun, 0.0f);
    std::copy_n(accumulator.begin(), count - firstRun, samples + firstRun);
    std::fill_n(accumulator.begin(), count - firstRun, 0.0f);
    readPosition = firstRun < count ? count - firstRun : readPosition + count;
    if (readPosition == ringSize)
        readPosition = 0;
}

void FrameEngine::announce(linestatus::Status status,
                           std::atomic<int>& lineStatus) noexcept LINEBIRD_NONBLOCKING
{
    lineStatus.store(status);
    if (statusListener != nullptr)
        statusListener->frameDecided(status);
}

// An untouched frame would go through the forward and the inverse transform unchanged, and a
// silenced one adds nothing, so neither is transformed. The magnitudes of the last untouched
// frame are only needed when a garbled frame replays them, so that frame is kept as it was and
// transformed only then. A garbled frame arrives here with its spectrum already drawn.
void FrameEngine::finishFrame(linestatus::Status status) noexcept LINEBIRD_NONBLOCKING
{
    if (status == linestatus::silenced || fft == nullptr)
        return;

    if (status == linestatus::onCall)
    {
        if (profile->codecAmount <= 0.0f)
        {
            loadWindowedFrame(lastGoodFrame.data());
            lastGoodFramePending = true;
            overlapAdd(lastGoodFrame.data(), window);
            return;
        }
        loadWindowedFrame(fft->samples());
        fft->forward();
        lineCodec.keepStrongestBins(fft->bins());
        lastGoodFramePending = false;
    }

    fft->inverse();
    overlapAdd(fft->samples(), scaledWindow);
}

void FrameEngine::clearVoice() noexcept LINEBIRD_NONBLOCKING
{
    std::fill(inputRing.begin(), inputRing.end(), 0.0f);
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
}

void FrameEngine::rememberLastGoodFrame() noexcept LINEBIRD_NONBLOCKING
{
    std::copy(lastGoodFrame.begin(), lastGoodFrame.end(), fft->samples());
    fft->forward();
    lineCodec.rememberMagnitudes(fft->bins());
    lastGoodFramePending = false;
}

// Where a garbled frame's spectrum is drawn: into the transform's own bins, or, with no transform
// planned yet, somewhere its draws still go.
float* FrameEngine::spectrum() noexcept LINEBIRD_NONBLOCKING
{
    return fft != nullptr ? fft->bins() : spareSpectrum.data();
}
} // namespace linebird

#include "line/stages/ModelledCodec.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace linebird
{
namespace
{
float magnitude(const float* bin) noexcept
{
    return std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]);
}

// std::round, without the call: below 2^22 the whole number and the fraction are exact.
float roundedHalfAway(float x) noexcept
{
    if (!(std::abs(x) < 4194304.0f))
        return std::round(x);
    const auto whole = static_cast<float>(static_cast<int>(x));
    return std::abs(x - whole) >= 0.5f ? whole + std::copysign(1.0f, x) : whole;
}
} // namespace

void ModelledCodec::prepare(int frameSize)
{
    bins = frameSize / 2 + 1;
    magnitudes.assign(static_cast<size_t>(bins), 0.0f);
    lastGoodMagnitudes.assign(static_cast<size_t>(bins), 0.0f);
    sortScratch.assign(static_cast<size_t>(bins), 0.0f);
    levels.assign(2 * kCachedSteps, 0.0f);
    levelsStepDb.assign(2 * kCachedSteps, 0.0f); // no step is 0 dB: stepped levels need more than 0.1
}

void ModelledCodec::setBlock(const LineProfile& profile, float quality, int frameSize,
                             double sampleRate) noexcept LINEBIRD_NONBLOCKING
{
    codecAmount = profile.codecAmount;
    q = quality;
    lo = std::max(
        1, static_cast<int>(static_cast<float>(profile.lowHz * static_cast<float>(frameSize)) / sampleRate));
    hi = std::min(
        frameSize / 2,
        static_cast<int>(static_cast<float>(profile.highHz * static_cast<float>(frameSize)) / sampleRate) +
            1);
    const auto s = std::max(0.0f, codecAmount);
    const auto keep = std::max(0.03f, std::min(1.0f, (0.05f + 0.45f * q) / (0.4f + 0.6f * s)));
    keepCount = std::max(4, static_cast<int>(static_cast<float>(hi - lo) * keep));
}

void ModelledCodec::rememberMagnitudes(const float* frameBins) noexcept LINEBIRD_NONBLOCKING
{
    for (int k = 0; k < bins; ++k)
        lastGoodMagnitudes[static_cast<size_t>(k)] = magnitude(frameBins + 2 * k);
}

// The keepCount-th strongest magnitude, as the weakest of a min-heap that holds the strongest seen
// so far. Most bins of a frame are too weak to enter it, which beats partitioning the whole
// frame's bins once per frame.
float ModelledCodec::thresholdForKeptBins() noexcept
{
    auto* heap = sortScratch.data();
    const auto count = static_cast<size_t>(keepCount);
    const auto weakestFirst = std::greater<float>();
    std::copy_n(magnitudes.begin(), count, heap);
    std::make_heap(heap, heap + count, weakestFirst);
    for (auto m = magnitudes.begin() + keepCount; m != magnitudes.end(); ++m)
    {
        if (*m <= heap[0])
            continue;
        std::pop_heap(heap, heap + count, weakestFirst);
        heap[count - 1] = *m;
        std::push_heap(heap, heap + count, weakestFirst);
    }
    return heap[0];
}

float ModelledCodec::levelOfStep(float steps, float stepDb) noexcept
{
    const auto computed = [&] { return std::pow(10.0f, steps * stepDb / 20.0f); };
    if (!(std::abs(steps) < static_cast<float>(kCachedSteps)))
        return computed();
    const auto slot = static_cast<size_t>(static_cast<int>(steps) + kCachedSteps);
    if (levelsStepDb[slot] != stepDb)
    {
        levels[slot] = computed();
        levelsStepDb[slot] = stepDb;
    }
    return levels[slot];
}

float ModelledCodec::quantised(float m, float stepDb) noexcept
{
    const auto d = 20.0f * std::log10(m + 1.0e-12f);
    return levelOfStep(roundedHalfAway(d / stepDb), stepDb);
}

float ModelledCodec::levelStepDb(float strength) const noexcept
{
    return strength * (1.5f + 5.0f * (1.0f - q));
}

float ModelledCodec::quantisedIfStepped(float m, float stepDb) noexcept
{
    return stepDb > 0.1f && m > 0.0f ? quantised(m, stepDb) : m;
}

void ModelledCodec::keepStrongestBins(float* frameBins) noexcept LINEBIRD_NONBLOCKING
{
    for (int k = 0; k < bins; ++k)
        magnitudes[static_cast<size_t>(k)] = magnitude(frameBins + 2 * k);
    const auto threshold = thresholdForKeptBins();
    const auto stepDb = levelStepDb(codecAmount);

    for (int k = 0; k < bins; ++k)
    {
        auto* bin = frameBins + 2 * k;
        const auto current = magnitudes[static_cast<size_t>(k)];
        const auto m = quantisedIfStepped(current < threshold ? 0.0f : current, stepDb);
        if (current > 0.0f)
        {
            // m·cos(atan2(im, re)) is m·re/|bin|: the phase is kept without any trigonometry.
            // A dropped bin needs no division: its scale is zero.
            const auto scale = m > 0.0f ? m / current : 0.0f;
            bin[0] *= scale;
            bin[1] *= scale;
        }
        else
        {
            bin[0] = m;
            bin[1] = 0.0f;
        }
    }
    std::copy(magnitudes.begin(), magnitudes.end(), lastGoodMagnitudes.begin());
}

float ModelledCodec::garbleStepDb() const noexcept LINEBIRD_NONBLOCKING
{
    // A garbled frame's ladder is never finer than a half-strength coder's, however gentle the
    // line's own coder is.
    return levelStepDb(std::max(0.5f, codecAmount));
}

void ModelledCodec::writeGarbledBin(float* bin, int k, float stepDb, float draw) noexcept LINEBIRD_NONBLOCKING
{
    const auto m = quantisedIfStepped(lastGoodMagnitudes[static_cast<size_t>(k)], stepDb);
    const auto phi = draw * juce::MathConstants<float>::twoPi;
    bin[0] = m * std::cos(phi);
    bin[1] = m * std::sin(phi);
}
} // namespace linebird

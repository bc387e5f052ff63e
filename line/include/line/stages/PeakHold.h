#pragma once

#include "line/Nonblocking.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
// The output meter's level: the peak in dBFS, held and falling 1.5 dB per 512 samples. A block's
// peak is taken per 512 samples at most, so the level at the end of a long block is the one a
// host with short blocks would show there, and the meter reads alike at every block size.
class PeakHold
{
public:
    void addChunk(float chunkPeak, int chunkSamples) noexcept LINEBIRD_NONBLOCKING
    {
        segmentPeak = std::max(segmentPeak, chunkPeak);
        segmentSamples += chunkSamples;
        if (segmentSamples >= kSegmentSamples)
            settleSegment();
    }

    float endBlock() noexcept LINEBIRD_NONBLOCKING
    {
        if (segmentSamples > 0)
            settleSegment();
        return heldDb;
    }

    static constexpr float kFloorDb = -100.0f;
    static constexpr int kSegmentSamples = 512;

private:
    static constexpr float kFallDbPerSegment = 1.5f;

    void settleSegment() noexcept LINEBIRD_NONBLOCKING
    {
        const auto peakDb =
            segmentPeak > 0.0f ? std::max(kFloorDb, 20.0f * std::log10(segmentPeak)) : kFloorDb;
        const auto fallDb = kFallDbPerSegment * static_cast<float>(segmentSamples) / kSegmentSamples;
        heldDb = std::max(heldDb - fallDb, peakDb);
        segmentPeak = 0.0f;
        segmentSamples = 0;
    }

    float heldDb = kFloorDb;
    float segmentPeak = 0.0f;
    int segmentSamples = 0;
};
} // namespace linebird

#pragma once

#include "product/Nonblocking.h"

#include <algorithm>
#include <cmath>

// The output meter's level: the block's peak in dBFS, held and falling 1.5 dB per block.
class PeakHold
{
public:
    float update(float blockPeak) noexcept LINEBIRD_NONBLOCKING
    {
        const auto peakDb = blockPeak > 0.0f ? std::max(kFloorDb, 20.0f * std::log10(blockPeak)) : kFloorDb;
        heldDb = std::max(heldDb - 1.5f, peakDb);
        return heldDb;
    }

    static constexpr float kFloorDb = -100.0f;

private:
    float heldDb = kFloorDb;
};

#pragma once

#include "product/Nonblocking.h"

#include <array>

// Four early reflections of a speakerphone's desk and walls, 7 to 29 ms, without feedback.
class Room
{
public:
    void reset()
    {
        ring.fill(0.0f);
        position = 0;
    }

    void setBlock(float spk, float fs) noexcept LINEBIRD_NONBLOCKING
    {
        amount = spk;
        taps = {static_cast<int>(0.007f * fs), static_cast<int>(0.013f * fs), static_cast<int>(0.019f * fs),
                static_cast<int>(0.029f * fs)};
    }

    float process(float y) noexcept LINEBIRD_NONBLOCKING
    {
        ring[static_cast<size_t>(position)] = y;
        const auto reflections =
            0.35f * tap(taps[0]) + 0.25f * tap(taps[1]) + 0.18f * tap(taps[2]) + 0.12f * tap(taps[3]);
        position = (position + 1) & (kRingSize - 1);
        return y + amount * reflections;
    }

    // Samples back from the newest, after wrapping in the 2048-sample ring.
    int tapOffset(int i) const noexcept { return taps[static_cast<size_t>(i)] % kRingSize; }

private:
    static constexpr int kRingSize = 2048; // a power of two: offsets wrap with a mask

    float tap(int delay) const noexcept
    {
        return ring[static_cast<size_t>((position - delay) & (kRingSize - 1))];
    }

    std::array<float, kRingSize> ring{};
    int position = 0;
    std::array<int, 4> taps{};
    float amount = 0.0f;
};

#pragma once

#include "product/Nonblocking.h"

#include <algorithm>
#include <array>
#include <vector>

// Four early reflections of a speakerphone's desk and walls, 7 to 29 ms, without feedback.
class Room
{
public:
    // The ring holds the longest reflection at this rate, so every reflection arrives at its time.
    void prepare(double sampleRate)
    {
        const auto longestTap = static_cast<int>(kLongestTapSeconds * static_cast<float>(sampleRate));
        int size = kMinimumRingSize;
        while (size <= longestTap)
            size *= 2;
        ring.assign(static_cast<size_t>(size), 0.0f);
        mask = size - 1;
        position = 0;
    }

    void reset()
    {
        std::fill(ring.begin(), ring.end(), 0.0f);
        position = 0;
    }

    void setBlock(float spk, float fs) noexcept LINEBIRD_NONBLOCKING
    {
        amount = spk;
        taps = {static_cast<int>(0.007f * fs), static_cast<int>(0.013f * fs), static_cast<int>(0.019f * fs),
                static_cast<int>(kLongestTapSeconds * fs)};
    }

    float process(float y) noexcept LINEBIRD_NONBLOCKING
    {
        ring[static_cast<size_t>(position)] = y;
        const auto reflections =
            0.35f * tap(taps[0]) + 0.25f * tap(taps[1]) + 0.18f * tap(taps[2]) + 0.12f * tap(taps[3]);
        position = (position + 1) & mask;
        return y + amount * reflections;
    }

private:
    static constexpr float kLongestTapSeconds = 0.029f;
    // A power of two, as every size after it: offsets wrap with a mask.
    static constexpr int kMinimumRingSize = 2048;

    float tap(int delay) const noexcept { return ring[static_cast<size_t>((position - delay) & mask)]; }

    std::vector<float> ring = std::vector<float>(kMinimumRingSize, 0.0f);
    int mask = kMinimumRingSize - 1;
    int position = 0;
    std::array<int, 4> taps{};
    float amount = 0.0f;
};

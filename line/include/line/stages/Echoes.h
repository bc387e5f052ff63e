/*
 * Adds two older samples from a ring buffer to each new one; prepare must size the ring before
 * process runs, while setBlock changes only the echo gains.
 */
#pragma once

#include "line/Nonblocking.h"

#include <vector>

namespace linebird
{
// The megaphone's two slap-back echoes off distant walls, at 140 and 230 ms, without feedback.
class Echoes
{
public:
    void prepare(double sampleRate)
    {
        // Longer than the later echo's delay: at 48000 Hz, 12008 slots against 11040.
        ring.assign(static_cast<size_t>(static_cast<int>(0.25 * sampleRate) + 8), 0.0f);
        position = 0;
        firstDelay = static_cast<int>(0.14 * sampleRate);
        secondDelay = static_cast<int>(0.23 * sampleRate);
    }

    void setBlock(float spk) noexcept LINEBIRD_NONBLOCKING
    {
        firstGain = 0.1f + 0.12f * spk;
        secondGain = 0.05f + 0.08f * spk;
    }

    float process(float y) noexcept LINEBIRD_NONBLOCKING
    {
        const auto e1 = ring[static_cast<size_t>(back(firstDelay))];
        const auto e2 = ring[static_cast<size_t>(back(secondDelay))];
        // The input is stored, not the mix, so each echo sounds once.
        ring[static_cast<size_t>(position)] = y;
        if (++position == static_cast<int>(ring.size()))
            position = 0;
        // With spk at 1 the gains sum to 1.15, so peaks can grow.
        return 0.8f * y + firstGain * e1 + secondGain * e2;
    }

private:
    int back(int delay) const noexcept
    {
        const auto at = position - delay;
        // One wrap is enough because both delays are shorter than the ring: position 100 less 6720
        // gives slot 5388 of 12008.
        return at < 0 ? at + static_cast<int>(ring.size()) : at;
    }

    std::vector<float> ring;
    int position = 0, firstDelay = 0, secondDelay = 0;
    float firstGain = 0.0f, secondGain = 0.0f;
};
} // namespace linebird

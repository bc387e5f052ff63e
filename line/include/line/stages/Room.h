#pragma once

#include "line/Nonblocking.h"

#include <algorithm>
#include <array>
#include <vector>

namespace linebird
{
// Four early reflections of a speakerphone's desk and walls, 7 to 29 ms, without feedback.
class Room
{
public:
    // The ring holds the longest reflection at this rate plus the longest run, so every reflection
    // arrives at its time and a run never overwrites a sample that one of its own outputs reads.
    void prepare(double sampleRate)
    {
        const auto longestTap = static_cast<int>(kLongestTapSeconds * static_cast<float>(sampleRate));
        size = kMinimumRingSize;
        while (size <= longestTap + kLongestRun)
            size *= 2;
        ring.assign(2 * static_cast<size_t>(size), 0.0f);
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
        processRun(&y, 1);
        return y;
    }

    // A run in place. The whole run goes into the ring first; every reflection then reads one
    // straight stretch, which may run on into the ring's second copy, so the loop has no wrap to
    // test and works on several samples at a time.
    void processRun(float* samples, int count) noexcept LINEBIRD_NONBLOCKING
    {
        for (int done = 0; done < count; done += kLongestRun)
            processShortRun(samples + done, std::min(kLongestRun, count - done));
    }

private:
    static constexpr float kLongestTapSeconds = 0.029f;
    // A power of two, as every size after it: offsets wrap with a mask.
    static constexpr int kMinimumRingSize = 2048;
    static constexpr int kLongestRun = 512;

    void processShortRun(float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            write((position + i) & mask, samples[i]);
        const auto *first = at(taps[0]), *second = at(taps[1]), *third = at(taps[2]), *fourth = at(taps[3]);
        for (int i = 0; i < count; ++i)
            samples[i] +=
                amount * (0.35f * first[i] + 0.25f * second[i] + 0.18f * third[i] + 0.12f * fourth[i]);
        position = (position + count) & mask;
    }

    // Each sample is kept twice, `size` apart, so a stretch that starts in the first half reads on
    // into the second without wrapping.
    void write(int slot, float y) noexcept
    {
        ring[static_cast<size_t>(slot)] = y;
        ring[static_cast<size_t>(slot + size)] = y;
    }

    const float* at(int delay) const noexcept { return ring.data() + ((position - delay) & mask); }

    std::vector<float> ring = std::vector<float>(2 * kMinimumRingSize, 0.0f);
    int size = kMinimumRingSize;
    int mask = kMinimumRingSize - 1;
    int position = 0;
    std::array<int, 4> taps{};
    float amount = 0.0f;
};
} // namespace linebird

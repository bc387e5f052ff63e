#pragma once

#include "line/Nonblocking.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace linebird
{
// The line's random generator: juce::Random's own sequence, the 48-bit linear congruential step and
// the same conversions to float and to a bounded int, draw for draw and bit for bit, so every seed
// still gives the dropouts, noise and crackle it always gave. juce::Random lives in a compiled
// module and is called out of line; here the step inlines into the stages that draw two or three
// times a sample.
class LineRandom
{
public:
    explicit LineRandom(juce::int64 seedValue) noexcept : seed(seedValue) {}

    int nextInt() noexcept LINEBIRD_NONBLOCKING
    {
        seed =
            static_cast<juce::int64>((static_cast<std::uint64_t>(seed) * kMultiplier + kIncrement) & kMask);
        return static_cast<int>(seed >> 16);
    }

    // 0 to maxValue - 1, from the draw's 32 bits scaled down (no modulo), as JUCE scales them.
    int nextInt(int maxValue) noexcept LINEBIRD_NONBLOCKING
    {
        return static_cast<int>((static_cast<std::uint64_t>(static_cast<unsigned int>(nextInt())) *
                                 static_cast<std::uint64_t>(maxValue)) >>
                                32);
    }

    // [0, 1): the draw's 32 bits rounded to a float and divided by 2^32; the few draws that round
    // up to 1 are pulled just below it.
    float nextFloat() noexcept LINEBIRD_NONBLOCKING
    {
        const auto result = static_cast<float>(static_cast<std::uint32_t>(nextInt())) /
                            (static_cast<float>(std::numeric_limits<std::uint32_t>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    static constexpr std::uint64_t kMultiplier = 0x5deece66dULL;
    static constexpr std::uint64_t kIncrement = 11;
    static constexpr std::uint64_t kMask = 0xffffffffffffULL;

    juce::int64 seed;
};
} // namespace linebird

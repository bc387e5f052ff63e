// The line's inlined generator against juce::Random, whose sequence every seed's sound was made with.

#include "line/LineRandom.h"

#include <catch2/catch.hpp>

#include <cstdint>
#include <cstring>

using namespace linebird;

namespace
{
// The seed whose first draw is the 48-bit state `target`, by running the step backwards: the
// multiplier is odd, so it has an inverse modulo 2^48 (found by Newton's iteration).
juce::int64 seedBefore(std::uint64_t target)
{
    constexpr std::uint64_t multiplier = 0x5deece66dULL;
    auto inverse = multiplier;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;
    return static_cast<juce::int64>(((target - 11) * inverse) & 0xffffffffffffULL);
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each kind of draw the line makes, alone and interleaved as the stages interleave them.
enum class Draws
{
    floats,
    upToFive,
    upToSix,
    mixed
};

// The index of the first draw where the two generators part, or -1.
long firstDifference(juce::int64 seed, Draws kind, long count)
{
    juce::Random reference(seed);
    LineRandom line(seed);
    for (long i = 0; i < count; ++i)
    {
        const auto which = kind == Draws::mixed ? static_cast<Draws>(i % 3) : kind;
        const bool same = which == Draws::floats     ? sameBits(reference.nextFloat(), line.nextFloat())
                          : which == Draws::upToFive ? reference.nextInt(5) == line.nextInt(5)
                                                     : reference.nextInt(6) == line.nextInt(6);
        if (!same)
            return i;
    }
    return reference.nextInt() == line.nextInt() ? -1 : count;
}
} // namespace

TEST_CASE("the line's generator draws juce::Random's sequence bit for bit")
{
    struct Case
    {
        juce::int64 seed;
        Draws kind;
        long count;
    };
    constexpr long kMillions = 10'000'000;
    const Case cases[] = {
        {1234, Draws::floats, kMillions},
        {1234, Draws::upToFive, kMillions},
        {1234, Draws::upToSix, kMillions},
        {1234, Draws::mixed, kMillions},
        {0, Draws::mixed, 100'000},
        {-1, Draws::mixed, 100'000},
        {0x7fffffffffffffffLL, Draws::mixed, 100'000},
    };
    for (const auto& c : cases)
    {
        INFO("seed " << c.seed << ", kind " << static_cast<int>(c.kind));
        CHECK(firstDifference(c.seed, c.kind, c.count) == -1);
    }
}

TEST_CASE("a draw that rounds up to 1 as a float comes out just below 1, as JUCE's does")
{
    const auto seed = seedBefore(0xffffffffff00ULL);
    juce::Random reference(seed);
    LineRandom line(seed);
    const auto drawn = line.nextFloat();
    CHECK(drawn == 1.0f - std::numeric_limits<float>::epsilon());
    CHECK(sameBits(drawn, reference.nextFloat()));
}

#pragma once

#include "helpers/Printers.h"

#include <cstdlib>
#include <string>

namespace testing
{
// A colour whose alpha, red, green and blue each lie within the tolerance of the expected ones.
struct ColourNear : Catch::MatcherBase<juce::Colour>
{
    ColourNear(juce::Colour c, int t) : expected(c), tolerance(t) {}

    bool match(const juce::Colour& c) const override
    {
        const auto near = [this](juce::uint8 a, juce::uint8 b) { return std::abs(a - b) <= tolerance; };
        return near(c.getAlpha(), expected.getAlpha()) && near(c.getRed(), expected.getRed()) &&
               near(c.getGreen(), expected.getGreen()) && near(c.getBlue(), expected.getBlue());
    }

    std::string describe() const override
    {
        return "is within " + std::to_string(tolerance) + " of " + Catch::Detail::stringify(expected);
    }

    juce::Colour expected;
    int tolerance;
};
} // namespace testing

#include "render/run/ValueText.h"

namespace linebird::render::valuetext
{
namespace
{
// "AM Radio", "am-radio" and "amradio" all name the same choice, so scripts need no quoting.
juce::String simplifiedChoice(const juce::String& text)
{
    return text.removeCharacters(" -_").toLowerCase();
}

// A decimal number as people write one: a sign, digits with at most one point, and an exponent.
// Nothing else, so "5.5.5", "50%" or "1e" is refused rather than read as the number it starts with.
bool isDecimalNumber(const juce::String& text)
{
    auto c = text.getCharPointer();
    const auto skipDigits = [&c]
    {
        int count = 0;
        for (; c.isDigit(); ++c)
            ++count;
        return count;
    };
    if (*c == '+' || *c == '-')
        ++c;
    auto digits = skipDigits();
    if (*c == '.')
    {
        ++c;
        digits += skipDigits();
    }
    if (digits == 0)
        return false;
    if (*c == 'e' || *c == 'E')
    {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        if (skipDigits() == 0)
            return false;
    }
    return c.isEmpty();
}

} // namespace

// Up to 19 digits after leading zeros, summed in 64 unsigned bits, which hold any of them.
std::optional<juce::int64> integerFrom(const juce::String& text, juce::int64 low, juce::int64 high)
{
    const auto digits = text.trim();
    const auto negative = digits.startsWithChar('-');
    const auto magnitudeText = negative ? digits.substring(1) : digits;
    if (magnitudeText.isEmpty() || !magnitudeText.containsOnly("0123456789"))
        return std::nullopt;
    const auto significant = magnitudeText.trimCharactersAtStart("0");
    if (significant.length() > 19)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (auto c = significant.getCharPointer(); !c.isEmpty(); ++c)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*c - '0');
    constexpr auto firstBeyond = std::uint64_t{1} << 63; // the magnitude of the lowest int64
    if (magnitude > (negative ? firstBeyond : firstBeyond - 1))
        return std::nullopt;
    const auto value =
        negative ? static_cast<juce::int64>(0 - magnitude) : static_cast<juce::int64>(magnitude);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<float> valueFromText(const linebird::ParameterDeclaration& param, const juce::String& text)
{
    for (int i = 0; i < param.choices.size(); ++i)
        if (simplifiedChoice(param.choices[i]) == simplifiedChoice(text))
            return static_cast<float>(i);
    if (!isDecimalNumber(text))
        return std::nullopt;
    return text.getFloatValue();
}
} // namespace linebird::render::valuetext

#include "line/stages/Converter.h"

#include <cmath>

namespace linebird
{
void Converter::setBlock(const ConverterTraits& traits, float q, float fs) noexcept LINEBIRD_NONBLOCKING
{
    const auto bitsBefore = bits;
    bits = 0;
    step = traits.holdRateHz > 0.0f ? traits.holdRateHz / fs : 1.0f;
    if (traits.muLaw)
    {
        bits = 8 - static_cast<int>(std::round(2.0f * (1.0f - q)));
        levels = static_cast<float>(1 << (bits - 1));
    }
    if (bits != bitsBefore)
    {
        if (bits > 0)
            expandLevels();
        heldOut = bits > 0 ? companded(held) : held;
    }
}

// Every value the expander can give, one per step of the companded scale, worked out as each held
// sample would work it out, so a hold costs a logarithm and a look-up instead of an exponential.
void Converter::expandLevels() noexcept LINEBIRD_NONBLOCKING
{
    const auto steps = static_cast<int>(levels);
    for (int level = 0; level <= steps; ++level)
    {
        const auto c = static_cast<float>(level) / levels;
        expanded[static_cast<size_t>(level)] = (std::exp(c * kLn256) - 1.0f) / 255.0f;
    }
}

float Converter::companded(float y) const noexcept LINEBIRD_NONBLOCKING
{
    const auto a = std::min(1.0f, std::abs(y));
    const auto c = std::log(1.0f + 255.0f * a) / kLn256;
    const auto m = expanded[static_cast<size_t>(std::round(c * levels))];
    return y < 0.0f ? -m : m;
}
} // namespace linebird

/*
 * Sets the sample-hold step and mu-law depth for a block, and rounds a sample on a logarithmic
 * scale, where quiet samples get finer steps.
 */
#include "product/line/Converter.h"

#include <cmath>

void Converter::setBlock(const ConverterTraits& traits, float q, float fs) noexcept LINEBIRD_NONBLOCKING
{
    const auto bitsBefore = bits;
    bits = 0;
    step = traits.holdRateHz > 0.0f ? traits.holdRateHz / fs : 1.0f;
    if (traits.muLaw)
    {
        // At q = 1 this gives 8 bits and 128 levels a side, at q = 0 6 bits and 32.
        bits = 8 - static_cast<int>(std::round(2.0f * (1.0f - q)));
        levels = static_cast<float>(1 << (bits - 1));
    }
    if (bits != bitsBefore)
        heldOut = bits > 0 ? companded(held) : held;
}

float Converter::companded(float y) const noexcept LINEBIRD_NONBLOCKING
{
    constexpr float kLn256 = 5.545177444479562f;
    const auto a = std::min(1.0f, std::abs(y));
    auto c = std::log(1.0f + 255.0f * a) / kLn256;
    c = std::round(c * levels) / levels;
    const auto m = (std::exp(c * kLn256) - 1.0f) / 255.0f;
    return y < 0.0f ? -m : m;
}

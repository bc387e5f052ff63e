#pragma once

#include "line/Nonblocking.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
// tanh within a few units in the last place of the library's, at a third of its cost: the
// loudspeaker's saturation runs once per sample on every line. Near zero an odd Taylor series
// (where the exponential form would cancel), elsewhere (e - 1) / (e + 1) with e = exp(2|x|),
// whose subtraction is exact once e is at least 2.
inline float fastTanh(float x) noexcept LINEBIRD_NONBLOCKING
{
    const auto ax = std::abs(x);
    if (ax < 0.35f)
    {
        const auto x2 = x * x;
        const auto series =
            1.0f +
            x2 * (-1.0f / 3.0f +
                  x2 * (2.0f / 15.0f +
                        x2 * (-17.0f / 315.0f +
                              x2 * (62.0f / 2835.0f +
                                    x2 * (-1382.0f / 155925.0f + x2 * (21844.0f / 6081075.0f +
                                                                       x2 * (-929569.0f / 638512875.0f)))))));
        return x * series;
    }
    const auto e = std::exp(2.0f * std::min(ax, 20.0f));
    const auto t = (e - 1.0f) / (e + 1.0f);
    return std::copysign(t, x);
}
} // namespace linebird

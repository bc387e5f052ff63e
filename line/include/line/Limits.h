#pragma once

#include "line/Nonblocking.h"

#include <algorithm>

namespace linebird
{
// Low-pass edges stay at or below 0.45 of the rate so a low host rate never folds them over.
inline float belowNyquist(float frequency, float fs) noexcept LINEBIRD_NONBLOCKING
{
    return std::min(0.45f * fs, frequency);
}
} // namespace linebird

#pragma once

#include "line/Nonblocking.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
// Automatic gain towards an rms of 0.125: up to 18 dB of boost and 12 dB of cut, scaled by the
// leveler amount. Rises slowly (600 ms), falls fast, and holds still in near-silence so the
// line's own noise floor is never pumped up.
class Leveler
{
public:
    void reset()
    {
        meanSquare = 0.0f;
        currentGain = 1.0f;
    }

    void setBlock(float amount, float fs) noexcept LINEBIRD_NONBLOCKING
    {
        lv = amount;
        meanSquareCoeff = 1.0f - std::exp(-1.0f / (0.05f * fs));
        downCoeff = 3.0f * (1.0f - std::exp(-1.0f / (0.15f * fs)));
        upCoeff = 1.0f - std::exp(-1.0f / (0.6f * fs));
    }

    float process(float x) noexcept LINEBIRD_NONBLOCKING
    {
        meanSquare += (x * x - meanSquare) * meanSquareCoeff;
        const auto rms = std::sqrt(meanSquare) + 0.000001f;
        auto target = currentGain;
        if (rms >= kSilenceRms)
            target = 1.0f + lv * (std::clamp(kTargetRms / rms, 0.25f, 8.0f) - 1.0f);
        currentGain += (target - currentGain) * (target < currentGain ? downCoeff : upCoeff);
        return x * currentGain;
    }

    float gain() const noexcept { return currentGain; }

private:
    static constexpr float kTargetRms = 0.125f;
    static constexpr float kSilenceRms = 0.0015f;

    float meanSquare = 0.0f;
    float currentGain = 1.0f;
    float lv = 0.0f, meanSquareCoeff = 0.0f, downCoeff = 0.0f, upCoeff = 0.0f;
};
} // namespace linebird

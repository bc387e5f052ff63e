#pragma once

#include "line/LineTraits.h"
#include "line/Nonblocking.h"
#include "line/stages/Biquad.h"

#include <array>

namespace linebird
{
// A low-rate converter: anti-alias low-pass at 3600 Hz, sample-and-hold at the line's own rate
// (no interpolation, so the images ring on), and on the old landline μ-law companding to
// 6, 7 or 8 bits.
class Converter
{
public:
    void reset()
    {
        held = 0.0f;
        heldOut = 0.0f;
        phase = 0.0f;
    }

    void setupFilters(float fs) noexcept LINEBIRD_NONBLOCKING { antiAlias.setLowPass(fs, 3600.0f); }
    void clearFilters() { antiAlias.clear(); }

    void setBlock(const ConverterTraits& traits, float q, float fs) noexcept LINEBIRD_NONBLOCKING;

    bool isActive() const noexcept { return step < 1.0f; }

    float process(float y) noexcept LINEBIRD_NONBLOCKING
    {
        if (!isActive())
            return y;
        y = antiAlias.process(y);
        phase += step;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            held = y;
            heldOut = bits > 0 ? companded(held) : held;
        }
        return heldOut;
    }

private:
    static constexpr float kLn256 = 5.545177444479562f;
    static constexpr int kMostLevels = 128; // 8 bits, one of them the sign

    float companded(float y) const noexcept LINEBIRD_NONBLOCKING;
    void expandLevels() noexcept LINEBIRD_NONBLOCKING;

    FourthOrder antiAlias;
    float held = 0.0f, phase = 0.0f;
    float heldOut = 0.0f; // the held value as it leaves: companded once per hold, not per sample
    float step = 1.0f;
    int bits = 0;
    float levels = 0.0f;
    std::array<float, kMostLevels + 1> expanded{};
};
} // namespace linebird

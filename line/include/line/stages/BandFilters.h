#pragma once

#include "line/LineProfile.h"
#include "line/Nonblocking.h"
#include "line/stages/Biquad.h"

namespace linebird
{
// The line's pass band: two high-pass then two low-pass sections at the profile's edges.
class BandFilters
{
public:
    void setup(const LineProfile& profile, float fs) noexcept LINEBIRD_NONBLOCKING;
    // The band's upper edge as its low-pass has it: a low rate caps it below Nyquist.
    static float topEdge(const LineProfile& profile, float fs) noexcept LINEBIRD_NONBLOCKING
    {
        return belowNyquist(profile.highHz, fs);
    }
    void clear();

    float process(float y) noexcept LINEBIRD_NONBLOCKING { return lowPass.process(highPass.process(y)); }

private:
    FourthOrder highPass, lowPass;
};
} // namespace linebird

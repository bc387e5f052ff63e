#pragma once

#include "line/LineProfile.h"
#include "line/Nonblocking.h"
#include "line/stages/Biquad.h"

namespace linebird
{
// Trims the band again after the speaker's distortion: a gentle high-pass below the band and a
// steep low-pass a little above it.
class PostFilters
{
public:
    void setup(const LineProfile& profile, float fs) noexcept LINEBIRD_NONBLOCKING
    {
        highPass.setHighPass(fs, 0.8f * profile.lowHz, 0.707f);
        lowPass.setLowPass(fs, belowNyquist(1.15f * profile.highHz, fs));
    }

    void clear()
    {
        highPass.clear();
        lowPass.clear();
    }

    float process(float y) noexcept LINEBIRD_NONBLOCKING { return lowPass.process(highPass.process(y)); }

private:
    Biquad highPass;
    FourthOrder lowPass;
};
} // namespace linebird

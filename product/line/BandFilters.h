#pragma once

#include "product/LineProfile.h"
#include "product/line/Biquad.h"

// The line's pass band: two high-pass then two low-pass sections at the profile's edges.
class BandFilters
{
public:
    void setup(const LineProfile& profile, float fs);
    void clear();

    float process(float y) noexcept { return lowPass.process(highPass.process(y)); }

private:
    FourthOrder highPass, lowPass;
};

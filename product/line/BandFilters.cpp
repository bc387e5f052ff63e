/*
 * Retunes both band edges from the profile, leaving filter memory alone; only clear empties it.
 */
#include "product/line/BandFilters.h"

#include "product/line/Limits.h"

void BandFilters::setup(const LineProfile& profile, float fs)
{
    highPass.setHighPass(fs, profile.lowHz);
    lowPass.setLowPass(fs, belowNyquist(profile.highHz, fs));
}

void BandFilters::clear()
{
    highPass.clear();
    lowPass.clear();
}

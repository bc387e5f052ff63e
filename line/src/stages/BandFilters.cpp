#include "line/stages/BandFilters.h"

#include "line/Limits.h"

namespace linebird
{
void BandFilters::setup(const LineProfile& profile, float fs) noexcept LINEBIRD_NONBLOCKING
{
    highPass.setHighPass(fs, profile.lowHz);
    lowPass.setLowPass(fs, belowNyquist(profile.highHz, fs));
}

void BandFilters::clear()
{
    highPass.clear();
    lowPass.clear();
}
} // namespace linebird

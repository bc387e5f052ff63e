#include "line/stages/BandFilters.h"

namespace linebird
{
void BandFilters::setup(const LineProfile& profile, float fs) noexcept LINEBIRD_NONBLOCKING
{
    highPass.setHighPass(fs, profile.lowHz);
    lowPass.setLowPass(fs, topEdge(profile, fs));
}

void BandFilters::clear()
{
    highPass.clear();
    lowPass.clear();
}
} // namespace linebird

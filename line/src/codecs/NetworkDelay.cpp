#include "line/codecs/NetworkDelay.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// The Lomax scale that gives the mean: its mean is scale / (shape - 1).
double scaleFor(double meanMs) noexcept
{
    return meanMs * (NetworkDelay::kTailShape - 1.0);
}

double gaussian(LineRandom& random) noexcept
{
    // Box and Muller's pair, of which one is used; 1 - u keeps the logarithm finite.
    const auto u = 1.0 - static_cast<double>(random.nextFloat());
    const auto v = static_cast<double>(random.nextFloat());
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
}
} // namespace

double NetworkDelay::quantile(double p, double meanMs) noexcept LINEBIRD_NONBLOCKING
{
    const auto below = std::clamp(p, 0.0, 1.0 - 1e-12);
    return scaleFor(meanMs) * (std::pow(1.0 - below, -1.0 / kTailShape) - 1.0);
}

void NetworkDelay::reset(LineRandom draws) noexcept LINEBIRD_NONBLOCKING
{
    random = draws;
    tie = gaussian(random);
}

double NetworkDelay::next(double meanMs) noexcept LINEBIRD_NONBLOCKING
{
    tie = kCorrelation * tie + std::sqrt(1.0 - kCorrelation * kCorrelation) * gaussian(random);
    if (meanMs <= 0.0)
        return 0.0;
    const auto below = 0.5 * std::erfc(-tie / std::sqrt(2.0));
    return quantile(below, meanMs);
}
} // namespace linebird

#include "product/LineProfile.h"

#include <algorithm>

namespace
{
// A constant at namespace scope: the audio thread reads it, and a function's static would be
// guarded on its first use.
constexpr LineProfile kProfiles[lineprofile::count] = {
    {300.0f, 3400.0f, 0.2f, 0.25f, 0.1f, 0.0f, "VINTAGE"},
    {300.0f, 3400.0f, 0.25f, 1.0f, 1.0f, 1.0f, "MOBILE"},
    {120.0f, 7000.0f, 0.1f, 1.2f, 0.8f, 0.7f, "INTERNET"},
    {260.0f, 6000.0f, 0.8f, 0.8f, 0.8f, 0.7f, "SPEAKERPHONE"},
    {500.0f, 2800.0f, 0.6f, 0.5f, 0.0f, 0.0f, "WALKIE"},
    {150.0f, 4500.0f, 0.3f, 0.3f, 0.0f, 0.0f, "AM RADIO"},
    {450.0f, 4200.0f, 0.9f, 0.0f, 0.0f, 0.0f, "MEGAPHONE"},
};
} // namespace

const LineProfile& lineprofile::at(int index) noexcept LINEBIRD_NONBLOCKING
{
    return kProfiles[std::clamp(index, 0, lineprofile::count - 1)];
}

#include "CodecUnits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace linebird
{
namespace
{
template <typename... Units> constexpr auto traitsTable(CodecUnitList<Units...>)
{
    return std::array<const CodecTraits*, sizeof...(Units)>{&Units::traits...};
}

constexpr auto kTraits = traitsTable(RealCodecUnits{});
} // namespace

CodecChoice codecChoiceFrom(float value) noexcept LINEBIRD_NONBLOCKING
{
    return static_cast<CodecChoice>(std::clamp(static_cast<int>(std::lrint(value)), 0, kCodecChoices - 1));
}

const CodecTraits& traitsOf(CodecChoice codec) noexcept LINEBIRD_NONBLOCKING
{
    return *kTraits[static_cast<size_t>(codec) - 1];
}
} // namespace linebird

/*
 * Gives the loading program a static table of interface number, version and maker functions; codec
 * makers come from a compile-time list, and the caller owns what they make.
 */
#include "CodecModuleEntry.h"
#include "CodecUnits.h"

#include <array>

namespace linebird
{
namespace
{
using Maker = std::unique_ptr<VoiceCodec> (*)();

template <typename... Units> constexpr auto makersTable(CodecUnitList<Units...>)
{
    return std::array<Maker, sizeof...(Units)>{&Units::make...};
}

constexpr auto kMakers = makersTable(RealCodecUnits{});

VoiceCodec* make(CodecChoice codec)
{
    if (codec == CodecChoice::modelled)
        return nullptr;
    // Codec value 1 takes maker 0, so RealCodecUnits must keep CodecChoice's order.
    return kMakers[static_cast<size_t>(codec) - 1]().release();
}
} // namespace
} // namespace linebird

extern "C" __attribute__((visibility("default"))) const linebird::CodecModuleEntry*
LINEBIRD_CODEC_MODULE_ENTRY()
{
    static const linebird::CodecModuleEntry entry{linebird::kCodecModuleInterface, LINEBIRD_VERSION,
                                                  &linebird::make, &linebird::newPicolaTimeScaler};
    return &entry;
}

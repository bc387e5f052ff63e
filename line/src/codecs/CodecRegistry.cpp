#include "CodecUnits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace linebird
{
namespace
{
// Every real codec's unit, in the order of the choices after the modelled codec.
constexpr const CodecUnit* kUnits[] = {&kG711Unit, &kGsmUnit,   &kAmrNbUnit, &kAmrWbUnit,
                                       &kOpusUnit, &kSpeexUnit, &kG722Unit,  &kG729Unit};
static_assert(std::size(kUnits) == kRealCodecs.size(), "one unit for each real codec");

const CodecUnit& unitOf(CodecChoice codec) noexcept
{
    return *kUnits[static_cast<size_t>(codec) - 1];
}
} // namespace

CodecChoice codecChoiceFrom(float value) noexcept LINEBIRD_NONBLOCKING
{
    return static_cast<CodecChoice>(std::clamp(static_cast<int>(std::lrint(value)), 0, kCodecChoices - 1));
}

const CodecTraits& traitsOf(CodecChoice codec) noexcept
{
    return unitOf(codec).traits;
}

std::unique_ptr<VoiceCodec> makeVoiceCodec(CodecChoice codec)
{
    return unitOf(codec).make();
}
} // namespace linebird

#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird
{
// What the registry knows of one real codec: its traits, and how to make one. Each codec's own unit
// defines its entry.
struct CodecUnit
{
    const CodecTraits& traits;
    std::unique_ptr<VoiceCodec> (*make)();
};

extern const CodecUnit kG711Unit, kGsmUnit, kAmrNbUnit, kAmrWbUnit, kOpusUnit, kSpeexUnit, kG722Unit,
    kG729Unit;

// A unit's maker, for the codec class it defines.
template <typename Codec> std::unique_ptr<VoiceCodec> makeCodec()
{
    return std::make_unique<Codec>();
}
} // namespace linebird

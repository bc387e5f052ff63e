#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::g711codec
{
constexpr CodecChoice kChoice = CodecChoice::g711;

inline constexpr CodecMode kModes[] = {{"64k", 64000}};

// 20-ms packets of one byte a sample.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "G.711";
    traits.display = "G.711";
    traits.sampleRate = 8000;
    traits.frameSamples = 160;
    traits.largestPacket = 160;
    traits.modes = kModes;
    return traits;
}();

// The unit as the codec registry and the real codecs' module list it.
struct Unit
{
    static constexpr CodecChoice choice = kChoice;
    static constexpr const CodecTraits& traits = kTraits;
    // A new codec of this kind: defined in the real codecs' module only.
    static std::unique_ptr<VoiceCodec> make();
};
} // namespace linebird::g711codec

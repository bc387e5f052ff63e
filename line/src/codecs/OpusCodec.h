#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::opuscodec
{
constexpr CodecChoice kChoice = CodecChoice::opus;

inline constexpr CodecMode kModes[] = {{"6k", 6000},   {"8k", 8000},   {"12k", 12000}, {"16k", 16000},
                                       {"24k", 24000}, {"32k", 32000}, {"40k", 40000}};

// Room for the largest packet Opus makes.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "Opus";
    traits.display = "Opus";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 1275;
    traits.delay = 104;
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
} // namespace linebird::opuscodec

#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::gsmcodec
{
constexpr CodecChoice kChoice = CodecChoice::gsm;

inline constexpr CodecMode kModes[] = {{"13k", 13000}};

// The first four bits of a packet are GSM's mark, which carries no speech.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "GSM";
    traits.display = "GSM";
    traits.sampleRate = 8000;
    traits.frameSamples = 160;
    traits.largestPacket = 33;
    traits.headerBits = 4;
    traits.poorLinkFlipsBits = true;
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
} // namespace linebird::gsmcodec

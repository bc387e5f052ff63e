#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::g722codec
{
constexpr CodecChoice kChoice = CodecChoice::g722;

inline constexpr int kBitRate = 64000;
inline constexpr CodecMode kModes[] = {{"64k", kBitRate}};

// 20-ms packets at 16 kHz, half a byte a sample.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "G.722";
    traits.display = "G.722";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 160;
    traits.delay = 22;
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
} // namespace linebird::g722codec

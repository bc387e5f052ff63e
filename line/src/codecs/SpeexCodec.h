#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::speexcodec
{
constexpr CodecChoice kChoice = CodecChoice::speex;

inline constexpr CodecMode kModes[] = {{"3.95k", 3950},  {"5.75k", 5750},  {"7.75k", 7750},  {"9.8k", 9800},
                                       {"12.8k", 12800}, {"16.8k", 16800}, {"20.6k", 20600}, {"23.8k", 23800},
                                       {"27.8k", 27800}, {"34.2k", 34200}, {"42.2k", 42200}};

inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "Speex";
    traits.display = "Speex";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 106;
    traits.delay = 223;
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
} // namespace linebird::speexcodec

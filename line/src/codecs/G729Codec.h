#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::g729codec
{
// G.729's own frame is 10 ms: 80 samples into 10 bytes; Annex B's silence descriptor takes 2.
inline constexpr int kFramesPerPacket = 2, kFrameSamples = 80, kFrameBytes = 10, kSidBytes = 2;

// G.113 Appendix I's values for G.729 Annex A, the codec bcg729 implements: Ie 11 and Bpl 19.0,
// measured as here with two 10-ms frames a packet (and with VAD, which makes no difference to
// speech).
inline constexpr CodecMode kModes[] = {{"8k", 8000, 11.0, g113::kG729aBpl}};

inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "G.729";
    traits.display = "G.729";
    traits.sampleRate = 8000;
    traits.frameSamples = kFramesPerPacket * kFrameSamples;
    traits.largestPacket = kFramesPerPacket * kFrameBytes;
    traits.delay = 40;
    traits.recoveryPackets = 8;
    traits.hasDtx = true; // Annex B
    traits.modes = kModes;
    return traits;
}();

using Unit = CodecUnit<CodecChoice::g729, kTraits>;
} // namespace linebird::g729codec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::g729codec::Unit::make();

#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::g722codec
{
inline constexpr int kBitRate = 64000;
// G.113's wide-band values: Ie,wb 13 at 64 kbit/s. Its concealment is G.711 Appendix I's waveform
// repetition, so it takes G.711's Bpl with that concealment, 25.1.
inline constexpr CodecMode kModes[] = {{"64k", kBitRate, 13.0, g113::kConcealedG711Bpl}};

// 20-ms packets at 16 kHz, half a byte a sample. No DTX: spandsp's G.722 has no voice activity
// detector or comfort noise of its own, so the line sends every packet whatever the dtx switch says.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "G.722";
    traits.display = "G.722";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 160;
    traits.delay = 22;
    traits.recoveryPackets = 3;
    traits.modes = kModes;
    return traits;
}();

using Unit = CodecUnit<CodecChoice::g722, kTraits>;
} // namespace linebird::g722codec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::g722codec::Unit::make();

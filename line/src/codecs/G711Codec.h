#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::g711codec
{
// G.113 Appendix I: Ie 0, and Bpl 25.1 for G.711 with the packet-loss concealment of its
// Appendix I, which is what fills in a lost packet here.
inline constexpr CodecMode kModes[] = {{"64k", 64000, 0.0, g113::kConcealedG711Bpl}};

// 20-ms packets of one byte a sample. No DTX: spandsp's G.711 has no voice activity detector or
// comfort noise of its own, so the line sends every packet whatever the dtx switch says.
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

using Unit = CodecUnit<CodecChoice::g711, kTraits>;
} // namespace linebird::g711codec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::g711codec::Unit::make();

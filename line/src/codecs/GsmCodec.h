#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::gsmcodec
{
// G.113 Appendix I: Ie 20 for the full-rate RPE-LTP codec. G.113 gives it no Bpl; it takes the
// 10 G.113 gives GSM's enhanced full rate, whose receiver fills in a lost frame the same way,
// repeating the last good frame and muting it step by step (06.11, 06.61).
inline constexpr CodecMode kModes[] = {{"13k", 13000, 20.0, g113::kGsmEfrBpl}};

// The first four bits of a packet are GSM's mark, which carries no speech. No DTX: libgsm codes full
// rate speech alone, without GSM 06.31's voice activity detector and comfort noise, so the line
// sends every packet whatever the dtx switch says.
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
    traits.recoveryPackets = 7;
    traits.bitClassNames = {"Ia", "Ib", "II"};
    traits.modes = kModes;
    return traits;
}();

using Unit = CodecUnit<CodecChoice::gsm, kTraits>;
} // namespace linebird::gsmcodec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::gsmcodec::Unit::make();

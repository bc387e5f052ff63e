#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::speexcodec
{
// G.113 has no values for Speex. Its modes take AMR-WB's Ie,wb at the same bit rate, as Opus's do:
// on the line between the neighbouring AMR-WB modes in the bit rate's logarithm, below 6.6 kbit/s on
// the line through the two slowest, and from 23.05 kbit/s up AMR-WB's best, 1; Speex is a
// predictive coder of the same kind. Its own concealment takes G.729 Annex A's Bpl, 19.0.
inline constexpr double kBpl = g113::kG729aBpl;
inline constexpr CodecMode kModes[] = {
    {"3.95k", 3950, 64.0, kBpl}, {"5.75k", 5750, 46.0, kBpl},  {"7.75k", 7750, 31.0, kBpl},
    {"9.8k", 9800, 21.0, kBpl},  {"12.8k", 12800, 11.0, kBpl}, {"16.8k", 16800, 6.0, kBpl},
    {"20.6k", 20600, 3.0, kBpl}, {"23.8k", 23800, 1.0, kBpl},  {"27.8k", 27800, 1.0, kBpl},
    {"34.2k", 34200, 1.0, kBpl}, {"42.2k", 42200, 1.0, kBpl}};

inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "Speex";
    traits.display = "Speex";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 106;
    traits.delay = 223;
    traits.recoveryPackets = 9;
    traits.hasDtx = true;
    traits.modes = kModes;
    return traits;
}();

using Unit = CodecUnit<CodecChoice::speex, kTraits>;
} // namespace linebird::speexcodec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::speexcodec::Unit::make();

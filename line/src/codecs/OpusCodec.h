#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::opuscodec
{
// G.113 has no values for Opus. Its modes take AMR-WB's Ie,wb at the same bit rate, on the line
// between the neighbouring AMR-WB modes in the bit rate's logarithm (6 kbit/s on the line through
// the two slowest), and from 23.05 kbit/s up AMR-WB's best, 1: at these rates Opus codes speech as
// a predictive coder of the same kind. Its own concealment, with no forward error correction, takes
// G.729 Annex A's Bpl, 19.0, the best G.113 gives a predictive coder's concealment.
inline constexpr double kBpl = g113::kG729aBpl;
inline constexpr CodecMode kModes[] = {{"6k", 6000, 44.0, kBpl},   {"8k", 8000, 30.0, kBpl},
                                       {"12k", 12000, 13.0, kBpl}, {"16k", 16000, 7.0, kBpl},
                                       {"24k", 24000, 1.0, kBpl},  {"32k", 32000, 1.0, kBpl},
                                       {"40k", 40000, 1.0, kBpl}};

// Room for the largest packet Opus makes. DTX is Opus's own. A packet can carry a coarser copy of
// the one before (SILK's low bit-rate redundancy) when the encoder is told of loss, but Opus 1.3
// spends bits on it only above a rate that falls as the loss told grows: at 32 and 40 kbit/s
// whatever the loss, at 24 kbit/s from 8 % loss up, and at 16 kbit/s and below never, its SILK
// layer then too coarse to spare any.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "Opus";
    traits.display = "Opus";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 1275;
    traits.delay = 104;
    traits.recoveryPackets = 8;
    traits.hasDtx = true;
    traits.recoversFromNext = true;
    traits.modes = kModes;
    return traits;
}();

using Unit = CodecUnit<CodecChoice::opus, kTraits>;
} // namespace linebird::opuscodec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::opuscodec::Unit::make();

#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::amrnbcodec
{
// Ie from G.113 Appendix I for the two modes that are codecs it lists: 12.2 kbit/s is GSM's enhanced
// full rate (Ie 5) and 7.4 kbit/s is IS-641 (Ie 10). The other modes lie on the line through them in
// the bit rate's logarithm, and below 7.4 kbit/s on the line from IS-641 to G.723.1's ACELP at
// 5.3 kbit/s (Ie 19), rounded as G.113 rounds. Every mode has the enhanced full rate's Bpl, 10: AMR
// fills in a lost frame as it does.
inline constexpr double kBpl = g113::kGsmEfrBpl;
inline constexpr CodecMode kModes[] = {{"4.75k", 4750, 22.0, kBpl}, {"5.15k", 5150, 20.0, kBpl},
                                       {"5.9k", 5900, 16.0, kBpl},  {"6.7k", 6700, 13.0, kBpl},
                                       {"7.4k", 7400, 10.0, kBpl},  {"7.95k", 7950, 9.0, kBpl},
                                       {"10.2k", 10200, 7.0, kBpl}, {"12.2k", 12200, 5.0, kBpl}};

// A packet's first byte is its frame type, which carries no speech. With DTX, 3GPP TS 26.093's
// source-controlled rate: silence descriptors (frame type 8) now and then in the pauses.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "AMR-NB";
    traits.display = "AMR-NB";
    traits.sampleRate = 8000;
    traits.frameSamples = 160;
    traits.largestPacket = 32;
    traits.headerBits = 8;
    traits.delay = 40;
    traits.poorLinkFlipsBits = true;
    traits.recoveryPackets = 7;
    traits.hasDtx = true;
    traits.bitClassNames = {"A", "B", "C"};
    traits.modes = kModes;
    return traits;
}();

using Unit = CodecUnit<CodecChoice::amrNb, kTraits>;
} // namespace linebird::amrnbcodec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::amrnbcodec::Unit::make();

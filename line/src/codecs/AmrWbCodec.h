#pragma once

#include "line/codecs/VoiceCodec.h"

namespace linebird::amrwbcodec
{
// Ie,wb for every mode from G.113's wide-band values (23.85 kbit/s rates below 23.05: its extra bits
// go to the 6.4 to 7 kHz band). G.113 gives the modes no Bpl; they take AMR narrow band's 10, as
// the standard's receiver fills in a lost frame the way AMR narrow band's does.
inline constexpr double kBpl = g113::kGsmEfrBpl;
inline constexpr CodecMode kModes[] = {
    {"6.6k", 6600, 39.0, kBpl},    {"8.85k", 8850, 25.0, kBpl},  {"12.65k", 12650, 11.0, kBpl},
    {"14.25k", 14250, 10.0, kBpl}, {"15.85k", 15850, 7.0, kBpl}, {"18.25k", 18250, 5.0, kBpl},
    {"19.85k", 19850, 4.0, kBpl},  {"23.05k", 23050, 1.0, kBpl}, {"23.85k", 23850, 6.0, kBpl}};

// A packet's first byte is its frame type, which carries no speech. With DTX, 3GPP TS 26.193's
// source-controlled rate: silence descriptors (frame type 9) now and then in the pauses.
inline constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "AMR-WB";
    traits.display = "AMR-WB";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 61;
    traits.headerBits = 8;
    traits.delay = 95;
    traits.poorLinkFlipsBits = true;
    traits.recoveryPackets = 8;
    traits.hasDtx = true;
    traits.bitClassNames = {"A", "B", "C"};
    traits.modes = kModes;
    return traits;
}();

using Unit = CodecUnit<CodecChoice::amrWb, kTraits>;
} // namespace linebird::amrwbcodec

template <> std::unique_ptr<linebird::VoiceCodec> linebird::amrwbcodec::Unit::make();

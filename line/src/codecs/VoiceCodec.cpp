#include "line/codecs/VoiceCodec.h"

#include "CodecUnits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace linebird
{
namespace
{
// How often a poor radio link turns a bit over: enough that most packets arrive with a few
// wrong bits, as a fading 2G call sounds, without every frame becoming noise.
constexpr float kPoorLinkBitErrorRate = 0.02f;
} // namespace

// The delays are the encoders' look-ahead as their decoders' voice shows it against the input.
const CodecTraits& traitsOf(RealCodec codec)
{
    static const std::array<CodecTraits, kRealCodecCount> all{{
        {"G.711", "G.711", 8000, 160, 160, 0, 0, false, {{"64k", 64000}}},
        {"GSM", "GSM", 8000, 160, 33, 4, 0, true, {{"13k", 13000}}},
        {"AMR-NB",
         "AMR",
         8000,
         160,
         32,
         8,
         40,
         true,
         {{"4.75k", 4750},
          {"5.15k", 5150},
          {"5.9k", 5900},
          {"6.7k", 6700},
          {"7.4k", 7400},
          {"7.95k", 7950},
          {"10.2k", 10200},
          {"12.2k", 12200}}},
        {"AMR-WB",
         "AMR-WB",
         16000,
         320,
         61,
         8,
         95,
         true,
         {{"6.6k", 6600},
          {"8.85k", 8850},
          {"12.65k", 12650},
          {"14.25k", 14250},
          {"15.85k", 15850},
          {"18.25k", 18250},
          {"19.85k", 19850},
          {"23.05k", 23050},
          {"23.85k", 23850}}},
        {"Opus",
         "Opus",
         16000,
         320,
         1275,
         0,
         104,
         false,
         {{"6k", 6000},
          {"8k", 8000},
          {"12k", 12000},
          {"16k", 16000},
          {"24k", 24000},
          {"32k", 32000},
          {"40k", 40000}}},
        {"Speex",
         "Speex",
         16000,
         320,
         106,
         0,
         223,
         false,
         {{"3.95k", 3950},
          {"5.75k", 5750},
          {"7.75k", 7750},
          {"9.8k", 9800},
          {"12.8k", 12800},
          {"16.8k", 16800},
          {"20.6k", 20600},
          {"23.8k", 23800},
          {"27.8k", 27800},
          {"34.2k", 34200},
          {"42.2k", 42200}}},
        {"G.722", "G.722", 16000, 320, 160, 0, 22, false, {{"64k", 64000}}},
        {"G.729", "G.729", 8000, 160, 20, 0, 40, false, {{"8k", 8000}}},
    }};
    return all[static_cast<size_t>(static_cast<int>(codec) - 1)];
}

std::unique_ptr<VoiceCodec> makeVoiceCodec(RealCodec codec)
{
    switch (codec)
    {
    case RealCodec::g711:
        return makeG711Codec();
    case RealCodec::gsm:
        return makeGsmCodec();
    case RealCodec::amrNb:
        return makeAmrNbCodec();
    case RealCodec::amrWb:
        return makeAmrWbCodec();
    case RealCodec::opus:
        return makeOpusCodec();
    case RealCodec::speex:
        return makeSpeexCodec();
    case RealCodec::g722:
        return makeG722Codec();
    case RealCodec::g729:
        return makeG729Codec();
    }
    return nullptr;
}

int modeForQuality(const CodecTraits& traits, float quality) noexcept LINEBIRD_NONBLOCKING
{
    const auto last = static_cast<int>(traits.modes.size()) - 1;
    return static_cast<int>(std::lrint(std::clamp(quality, 0.0f, 1.0f) * static_cast<float>(last)));
}

void VoiceCodec::flipBits(std::uint8_t* packet, int bytes, LineRandom& random) noexcept LINEBIRD_NONBLOCKING
{
    for (int bit = 0; bit < 8 * bytes; ++bit)
        if (random.nextFloat() < kPoorLinkBitErrorRate)
            packet[bit / 8] = static_cast<std::uint8_t>(packet[bit / 8] ^ (0x80u >> (bit % 8)));
}
} // namespace linebird

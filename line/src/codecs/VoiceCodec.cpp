#include "line/codecs/VoiceCodec.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
namespace
{
// How often a poor radio link turns a bit over: enough that most packets arrive with a few
// wrong bits, as a fading 2G call sounds, without every frame becoming noise.
constexpr float kPoorLinkBitErrorRate = 0.02f;
} // namespace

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

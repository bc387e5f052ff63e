#include "CodecUnits.h"
#include "WaveformConcealment.h"

// spandsp's headers lean on telephony.h for their export macros and on bit_operations.h for
// G.711's inline coders, so those two come first, in that order.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/g711.h>

namespace linebird
{
namespace
{
// G.711 mu-law at 64 kbit/s, in 20-ms packets as VoIP carries it. A packet that never comes is
// filled in by spandsp's concealment after G.711 Appendix I: the last pitch period repeated,
// fading to silence over 50 ms.
class G711Codec final : public VoiceCodec
{
public:
    G711Codec() : VoiceCodec(traitsOf(RealCodec::g711)) {}

    ~G711Codec() override
    {
        if (codec != nullptr)
            g711_free(codec);
    }

    void prepare() override
    {
        codec = g711_init(codec, G711_ULAW);
        concealment.prepare();
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(return g711_encode(codec, packet, samples, kFrameSamples);)
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(g711_decode(codec, samples, packet, bytes);)
        concealment.heard(samples, kFrameSamples);
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        concealment.fillIn(samples, kFrameSamples);
    }

private:
    static constexpr int kFrameSamples = 160;
    g711_state_t* codec = nullptr;
    WaveformConcealment concealment;
};
} // namespace

std::unique_ptr<VoiceCodec> makeG711Codec()
{
    return std::make_unique<G711Codec>();
}
} // namespace linebird

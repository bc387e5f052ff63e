#include "CodecUnits.h"
#include "WaveformConcealment.h"

// spandsp's headers lean on telephony.h for their export macros, so it comes first.
#include <spandsp/telephony.h>

#include <spandsp/g722.h>

namespace linebird
{
namespace
{
// G.722 wide band at 64 kbit/s, in 20-ms packets as VoIP carries it. Only that mode: VoIP carries
// G.722 at no other rate, and spandsp's packed 56- and 48-kbit/s decoder holds each packet's last
// code word back until the next packet comes.
//
// G.722 has no concealment of its own: a packet that never comes, or comes too late to play, is
// filled in from the decoded voice by the waveform repetition G.711 uses, while the decoder, which
// never hears the lost packets, takes up the next one from where it stopped before them.
class G722Codec final : public VoiceCodec
{
public:
    G722Codec() : VoiceCodec(traitsOf(RealCodec::g722)) {}

    ~G722Codec() override
    {
        if (encoder != nullptr)
            g722_encode_free(encoder);
        if (decoder != nullptr)
            g722_decode_free(decoder);
    }

    void prepare() override
    {
        encoder = g722_encode_init(encoder, kBitRate, 0);
        decoder = g722_decode_init(decoder, kBitRate, 0);
        concealment.prepare();
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(return g722_encode(encoder, packet, samples, kFrameSamples);)
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(g722_decode(decoder, samples, packet, bytes);)
        concealment.heard(samples, kFrameSamples);
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        concealment.fillIn(samples, kFrameSamples);
    }

private:
    static constexpr int kFrameSamples = 320, kBitRate = 64000;
    g722_encode_state_t* encoder = nullptr;
    g722_decode_state_t* decoder = nullptr;
    WaveformConcealment concealment;
};
} // namespace

std::unique_ptr<VoiceCodec> makeG722Codec()
{
    return std::make_unique<G722Codec>();
}
} // namespace linebird

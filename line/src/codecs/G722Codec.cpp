#include "G722Codec.h"
#include "WaveformConcealment.h"

#include "line/codecs/CHandle.h"

// spandsp's headers lean on telephony.h for their export macros, so it comes first.
#include <spandsp/telephony.h>

#include <spandsp/g722.h>

namespace linebird
{
namespace
{
using namespace g722codec;

// G.722 wide band at 64 kbit/s, in 20-ms packets as VoIP carries it. Only that mode: VoIP carries
// G.722 at no other rate, and spandsp's packed 56- and 48-kbit/s decoder holds each packet's last
// code word back until the next packet comes.
//
// G.722 has no concealment of its own: a packet that never comes, or comes too late to play, is
// filled in from the decoded voice by the waveform repetition G.711 uses, while the decoder, which
// never hears the lost packets, takes up the next one from where it stopped before them.
class G722Codec final : public ConcealedWaveformCodec
{
public:
    G722Codec() : ConcealedWaveformCodec(kTraits) {}

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(return g722_encode(encoder.get(), packet, samples, kTraits.frameSamples);)
    }

private:
    // spandsp starts a coder afresh in the state it is given.
    void prepareCoder() override
    {
        encoder.reset(g722_encode_init(encoder.release(), kBitRate, 0));
        decoder.reset(g722_decode_init(decoder.release(), kBitRate, 0));
    }

    void decodeWaveform(const std::uint8_t* packet, int bytes,
                        std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(g722_decode(decoder.get(), samples, packet, bytes);)
    }

    CHandle<g722_encode_state_t, g722_encode_free> encoder;
    CHandle<g722_decode_state_t, g722_decode_free> decoder;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> g722codec::Unit::make()
{
    return std::make_unique<G722Codec>();
}
} // namespace linebird

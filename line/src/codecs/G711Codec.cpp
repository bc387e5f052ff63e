#include "G711Codec.h"
#include "WaveformConcealment.h"

#include "line/codecs/CHandle.h"

// spandsp's headers lean on telephony.h for their export macros and on bit_operations.h for
// G.711's inline coders, so those two come first, in that order.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/g711.h>

namespace linebird
{
namespace
{
using namespace g711codec;

// G.711 mu-law at 64 kbit/s, in 20-ms packets as VoIP carries it. A packet that never comes is
// filled in by spandsp's concealment after G.711 Appendix I: the last pitch period repeated,
// fading to silence over 50 ms.
class G711Codec final : public ConcealedWaveformCodec
{
public:
    G711Codec() : ConcealedWaveformCodec(kTraits) {}

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(return g711_encode(codec.get(), packet, samples, kTraits.frameSamples);)
    }

private:
    // spandsp starts a coder afresh in the state it is given.
    void prepareCoder() override { codec.reset(g711_init(codec.release(), G711_ULAW)); }

    void decodeWaveform(const std::uint8_t* packet, int bytes,
                        std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(g711_decode(codec.get(), samples, packet, bytes);)
    }

    CHandle<g711_state_t, g711_free> codec;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> g711codec::Unit::make()
{
    return std::make_unique<G711Codec>();
}
} // namespace linebird

#include "VoiceCodecs.h"

// spandsp's headers lean on telephony.h for their export macros and on bit_operations.h for
// G.711's inline coders, so those two come first, in that order.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/g711.h>
#include <spandsp/plc.h>

#include <algorithm>

namespace linebird
{
namespace
{
// G.711 mu-law at 64 kbit/s, in 20-ms packets as VoIP carries it. A packet that never comes is
// filled in by spandsp's concealment after G.711 Appendix I: the last pitch period repeated,
// fading to silence over 60 ms.
class G711Codec final : public VoiceCodec
{
public:
    G711Codec() : VoiceCodec(traitsOf(RealCodec::g711)) {}

    ~G711Codec() override
    {
        if (codec != nullptr)
            g711_free(codec);
        if (concealment != nullptr)
            plc_free(concealment);
    }

    void prepare() override
    {
        codec = g711_init(codec, G711_ULAW);
        concealment = plc_init(concealment);
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(return g711_encode(codec, packet, samples, kFrameSamples);)
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(g711_decode(codec, samples, packet, bytes);
                                plc_rx(concealment, samples, kFrameSamples);)
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        startHistoryAtOldest();
        LINEBIRD_UNCHECKED_CALL(plc_fillin(concealment, samples, kFrameSamples);)
    }

private:
    // At the start of a loss, spandsp turns its history ring so that it starts at the oldest
    // sample, with a memcpy between ranges that overlap whenever the ring's write point is in its
    // first half. Turned here first, with a copy that allows the overlap, the ring is already in
    // order and spandsp leaves it be.
    void startHistoryAtOldest() noexcept LINEBIRD_NONBLOCKING
    {
        if (concealment->missing_samples != 0 || concealment->buf_ptr == 0)
            return;
        auto* history = concealment->history;
        std::rotate(history, history + concealment->buf_ptr, history + PLC_HISTORY_LEN);
        concealment->buf_ptr = 0;
    }

    static constexpr int kFrameSamples = 160;
    g711_state_t* codec = nullptr;
    plc_state_t* concealment = nullptr;
};
} // namespace

std::unique_ptr<VoiceCodec> makeG711Codec()
{
    return std::make_unique<G711Codec>();
}
} // namespace linebird

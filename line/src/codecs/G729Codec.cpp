#include "G729Codec.h"

#include "line/codecs/CHandle.h"

#include <array>

// bcg729's headers leave their C linkage unsaid.
extern "C"
{
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace linebird
{
namespace
{
using namespace g729codec;

// G.729 (CS-ACELP) at 8 kbit/s from bcg729, with no voice activity detection: two 10-ms frames of
// 10 bytes to a 20-ms packet, as VoIP sends it. A packet that never comes, or comes too late to
// play, is G.729's own concealment of two erased frames, which goes on from the last good frame's
// filter with its gains stepped down.
class G729Codec final : public VoiceCodec
{
public:
    G729Codec() : VoiceCodec(kTraits) {}

    void prepare() override
    {
        encoder.reset(initBcg729EncoderChannel(0));
        decoder.reset(initBcg729DecoderChannel());
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        for (int frame = 0; frame < kFramesPerPacket; ++frame)
        {
            std::uint8_t bytes = 0;
            LINEBIRD_UNCHECKED_CALL(bcg729Encoder(encoder.get(), samples + frame * kFrameSamples,
                                                  packet + frame * kFrameBytes, &bytes);)
        }
        return kTraits.largestPacket;
    }

    void decode(const std::uint8_t* packet, int, std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        for (int frame = 0; frame < kFramesPerPacket; ++frame)
            decodeFrame(packet + frame * kFrameBytes, false, samples + frame * kFrameSamples);
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        // An erased frame's bits go unread; the decoder is still handed a frame's worth.
        const std::array<std::uint8_t, kFrameBytes> erased{};
        for (int frame = 0; frame < kFramesPerPacket; ++frame)
            decodeFrame(erased.data(), true, samples + frame * kFrameSamples);
    }

private:
    void decodeFrame(const std::uint8_t* frame, bool erased,
                     std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING
    {
        LINEBIRD_UNCHECKED_CALL(
            bcg729Decoder(decoder.get(), frame, kFrameBytes, erased ? 1 : 0, 0, 0, samples);)
    }

    CHandle<bcg729EncoderChannelContextStruct, closeBcg729EncoderChannel> encoder;
    CHandle<bcg729DecoderChannelContextStruct, closeBcg729DecoderChannel> decoder;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> g729codec::Unit::make()
{
    return std::make_unique<G729Codec>();
}
} // namespace linebird

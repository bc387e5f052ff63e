#include "CodecUnits.h"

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
// G.729's own frame is 10 ms: 80 samples into 10 bytes.
constexpr int kFramesPerPacket = 2, kFrameSamples = 80, kFrameBytes = 10;

constexpr CodecMode kModes[] = {{"8k", 8000}};

constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "G.729";
    traits.display = "G.729";
    traits.sampleRate = 8000;
    traits.frameSamples = kFramesPerPacket * kFrameSamples;
    traits.largestPacket = kFramesPerPacket * kFrameBytes;
    traits.delay = 40;
    traits.modes = kModes;
    return traits;
}();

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

const CodecUnit kG729Unit{kTraits, makeCodec<G729Codec>};
} // namespace linebird

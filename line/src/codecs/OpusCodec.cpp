#include "OpusCodec.h"

#include "line/codecs/CHandle.h"

#include <opus.h>

#include <algorithm>

namespace linebird
{
namespace
{
using namespace opuscodec;

// Opus for voice over the internet: 16 kHz, 20-ms packets, at a constant bit rate so every mode
// costs what it says. A packet that never comes, or comes too late to play, is Opus's own
// packet-loss concealment.
class OpusCodec final : public VoiceCodec
{
public:
    OpusCodec() : VoiceCodec(kTraits) {}

    void prepare() override
    {
        int error = 0;
        encoder.reset(opus_encoder_create(kTraits.sampleRate, 1, OPUS_APPLICATION_VOIP, &error));
        decoder.reset(opus_decoder_create(kTraits.sampleRate, 1, &error));
        opus_encoder_ctl(encoder.get(), OPUS_SET_VBR(0));
        opus_encoder_ctl(encoder.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
        mode = -1;
        setMode(static_cast<int>(kTraits.modes.size()) - 1);
    }

    void setMode(int newMode) noexcept LINEBIRD_NONBLOCKING override
    {
        if (newMode == mode)
            return;
        mode = newMode;
        const auto bitRate = kTraits.modes[static_cast<size_t>(mode)].bitsPerSecond;
        LINEBIRD_UNCHECKED_CALL(opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(bitRate));)
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(return static_cast<int>(opus_encode(
            encoder.get(), samples, kTraits.frameSamples, packet, kTraits.largestPacket));)
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(
            const auto made = opus_decode(decoder.get(), packet, bytes, samples, kTraits.frameSamples, 0);)
        silenceIfFailed(made, samples);
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(const auto made =
                                    opus_decode(decoder.get(), nullptr, 0, samples, kTraits.frameSamples, 0);)
        silenceIfFailed(made, samples);
    }

private:
    // A packet the decoder refuses leaves its samples unwritten.
    void silenceIfFailed(int made, std::int16_t* samples) const noexcept LINEBIRD_NONBLOCKING
    {
        if (made < 0)
            std::fill_n(samples, kTraits.frameSamples, std::int16_t{0});
    }

    CHandle<OpusEncoder, opus_encoder_destroy> encoder;
    CHandle<OpusDecoder, opus_decoder_destroy> decoder;
    int mode = -1;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> opuscodec::Unit::make()
{
    return std::make_unique<OpusCodec>();
}
} // namespace linebird

#include "CodecUnits.h"

#include <opus.h>

#include <algorithm>

namespace linebird
{
namespace
{
// Opus for voice over the internet: 16 kHz, 20-ms packets, at a constant bit rate so every mode
// costs what it says. A packet that never comes, or comes too late to play, is Opus's own
// packet-loss concealment.
class OpusCodec final : public VoiceCodec
{
public:
    OpusCodec() : VoiceCodec(traitsOf(RealCodec::opus)) {}

    ~OpusCodec() override { release(); }

    void prepare() override
    {
        release();
        int error = 0;
        encoder = opus_encoder_create(traits().sampleRate, 1, OPUS_APPLICATION_VOIP, &error);
        decoder = opus_decoder_create(traits().sampleRate, 1, &error);
        opus_encoder_ctl(encoder, OPUS_SET_VBR(0));
        opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
        mode = -1;
        setMode(static_cast<int>(traits().modes.size()) - 1);
    }

    void setMode(int newMode) noexcept LINEBIRD_NONBLOCKING override
    {
        if (newMode == mode)
            return;
        mode = newMode;
        const auto bitRate = traits().modes[static_cast<size_t>(mode)].bitsPerSecond;
        LINEBIRD_UNCHECKED_CALL(opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bitRate));)
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(return static_cast<int>(opus_encode(encoder, samples, traits().frameSamples,
                                                                    packet, traits().largestPacket));)
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(const auto made =
                                    opus_decode(decoder, packet, bytes, samples, traits().frameSamples, 0);)
        silenceIfFailed(made, samples);
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(const auto made =
                                    opus_decode(decoder, nullptr, 0, samples, traits().frameSamples, 0);)
        silenceIfFailed(made, samples);
    }

private:
    // A packet the decoder refuses leaves its samples unwritten.
    void silenceIfFailed(int made, std::int16_t* samples) const noexcept LINEBIRD_NONBLOCKING
    {
        if (made < 0)
            std::fill_n(samples, traits().frameSamples, std::int16_t{0});
    }

    void release()
    {
        if (encoder != nullptr)
            opus_encoder_destroy(encoder);
        if (decoder != nullptr)
            opus_decoder_destroy(decoder);
        encoder = nullptr;
        decoder = nullptr;
    }

    OpusEncoder* encoder = nullptr;
    OpusDecoder* decoder = nullptr;
    int mode = -1;
};
} // namespace

std::unique_ptr<VoiceCodec> makeOpusCodec()
{
    return std::make_unique<OpusCodec>();
}
} // namespace linebird

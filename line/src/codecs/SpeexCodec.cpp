#include "CodecUnits.h"

#include <speex/speex.h>

#include <algorithm>
#include <array>

namespace linebird
{
namespace
{
// Speex in wide band, 20-ms packets at 16 kHz at a constant bit rate, with the decoder's defaults
// (its perceptual enhancer on). Each mode is one of Speex's qualities, 0 to 10, in the order of
// the traits' modes. A packet that never comes, or comes too late to play, is Speex's own
// concealment.
class SpeexCodec final : public VoiceCodec
{
public:
    SpeexCodec() : VoiceCodec(traitsOf(RealCodec::speex)) {}

    ~SpeexCodec() override { release(); }

    void prepare() override
    {
        release();
        encoder = speex_encoder_init(&speex_wb_mode);
        decoder = speex_decoder_init(&speex_wb_mode);
        speex_bits_init(&encoded);
        speex_bits_init(&received);
        bitsMade = true;
        mode = -1;
        setMode(static_cast<int>(traits().modes.size()) - 1);
    }

    void setMode(int newMode) noexcept LINEBIRD_NONBLOCKING override
    {
        if (newMode == mode)
            return;
        mode = newMode;
        auto quality = mode;
        LINEBIRD_UNCHECKED_CALL(speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);)
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        // speex_encode_int takes its input through a pointer it could write.
        std::array<spx_int16_t, kFrameSamples> frame;
        std::copy_n(samples, kFrameSamples, frame.begin());
        LINEBIRD_UNCHECKED_CALL(
            speex_bits_reset(&encoded); speex_encode_int(encoder, frame.data(), &encoded);
            return speex_bits_write(&encoded, reinterpret_cast<char*>(packet), traits().largestPacket);)
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(speex_bits_read_from(&received, reinterpret_cast<const char*>(packet), bytes);
                                speex_decode_int(decoder, &received, samples);)
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(speex_decode_int(decoder, nullptr, samples);)
    }

private:
    static constexpr int kFrameSamples = 320;

    void release()
    {
        if (encoder != nullptr)
            speex_encoder_destroy(encoder);
        if (decoder != nullptr)
            speex_decoder_destroy(decoder);
        if (bitsMade)
        {
            speex_bits_destroy(&encoded);
            speex_bits_destroy(&received);
        }
        encoder = decoder = nullptr;
        bitsMade = false;
    }

    void* encoder = nullptr;
    void* decoder = nullptr;
    // Made with room for far more than the largest packet, so neither ever grows on the audio thread.
    SpeexBits encoded{}, received{};
    bool bitsMade = false;
    int mode = -1;
};
} // namespace

std::unique_ptr<VoiceCodec> makeSpeexCodec()
{
    return std::make_unique<SpeexCodec>();
}
} // namespace linebird

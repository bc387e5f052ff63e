#include "SpeexCodec.h"

#include "line/codecs/CHandle.h"

#include <speex/speex.h>

#include <algorithm>
#include <array>

namespace linebird
{
namespace
{
using namespace speexcodec;

// Speex's bits live in a struct of the caller's; made on the heap, they are a handle like any other.
SpeexBits* madeBits()
{
    auto* bits = new SpeexBits{};
    speex_bits_init(bits);
    return bits;
}

void releaseBits(SpeexBits* bits)
{
    speex_bits_destroy(bits);
    delete bits;
}

// Speex in wide band, 20-ms packets at 16 kHz at a constant bit rate, with the decoder's defaults
// (its perceptual enhancer on). Each mode is one of Speex's qualities, 0 to 10, in the order of
// the traits' modes. A packet that never comes, or comes too late to play, is Speex's own
// concealment.
//
// With DTX its voice activity detector codes a pause as background noise alone, and once that has
// held steady for a while a frame needs no sending; the decoder, asked for a packet it did not get
// after such frames, goes on with its comfort noise rather than concealing.
class SpeexCodec final : public VoiceCodec
{
public:
    SpeexCodec() : VoiceCodec(kTraits) {}

    void prepare() override
    {
        encoder.reset(speex_encoder_init(&speex_wb_mode));
        decoder.reset(speex_decoder_init(&speex_wb_mode));
        encoded.reset(madeBits());
        received.reset(madeBits());
        mode = -1;
        dtx = false;
        setMode(static_cast<int>(kTraits.modes.size()) - 1);
    }

    void setMode(int newMode) noexcept LINEBIRD_NONBLOCKING override
    {
        if (newMode == mode)
            return;
        mode = newMode;
        auto quality = mode;
        LINEBIRD_UNCHECKED_CALL(speex_encoder_ctl(encoder.get(), SPEEX_SET_QUALITY, &quality);)
    }

    void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING override
    {
        if (on == dtx)
            return;
        dtx = on;
        auto flag = on ? 1 : 0;
        LINEBIRD_UNCHECKED_CALL(speex_encoder_ctl(encoder.get(), SPEEX_SET_VAD, &flag);
                                speex_encoder_ctl(encoder.get(), SPEEX_SET_DTX, &flag);)
    }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        // speex_encode_int takes its input through a pointer it could write.
        std::array<spx_int16_t, kTraits.frameSamples> frame;
        std::copy_n(samples, kTraits.frameSamples, frame.begin());
        LINEBIRD_UNCHECKED_CALL(
            speex_bits_reset(encoded.get());
            const auto send = speex_encode_int(encoder.get(), frame.data(), encoded.get());
            if (send == 0) return 0;
            return speex_bits_write(encoded.get(), reinterpret_cast<char*>(packet), kTraits.largestPacket);)
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(
            speex_bits_read_from(received.get(), reinterpret_cast<const char*>(packet), bytes);
            speex_decode_int(decoder.get(), received.get(), samples);)
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(speex_decode_int(decoder.get(), nullptr, samples);)
    }

private:
    CHandle<void, speex_encoder_destroy> encoder;
    CHandle<void, speex_decoder_destroy> decoder;
    // Made with room for far more than the largest packet, so neither ever grows on the audio thread.
    CHandle<SpeexBits, releaseBits> encoded, received;
    int mode = -1;
    bool dtx = false;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> speexcodec::Unit::make()
{
    return std::make_unique<SpeexCodec>();
}
} // namespace linebird

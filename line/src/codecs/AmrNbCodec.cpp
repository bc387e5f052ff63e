#include "CodecUnits.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <array>

namespace linebird
{
namespace
{
// AMR narrow band (3G mobile), 20-ms packets in the storage format: a byte of frame type, then the
// mode's bits. A lost packet reaches the decoder as "no data", and its error concealment repeats
// and fades the last good frame's parameters as the standard describes.
class AmrNbCodec final : public VoiceCodec
{
public:
    AmrNbCodec() : VoiceCodec(traitsOf(RealCodec::amrNb)) {}

    ~AmrNbCodec() override { release(); }

    void prepare() override
    {
        release();
        encoder = Encoder_Interface_init(0);
        decoder = Decoder_Interface_init();
    }

    void setMode(int newMode) noexcept LINEBIRD_NONBLOCKING override { mode = static_cast<Mode>(newMode); }

    // OpenCORE's encoder writes over the samples it is given, const as they are declared.
    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        std::array<std::int16_t, kFrameSamples> scratch;
        std::copy_n(samples, kFrameSamples, scratch.begin());
        LINEBIRD_UNCHECKED_CALL(return Encoder_Interface_Encode(encoder, mode, scratch.data(), packet, 0);)
    }

    void decode(const std::uint8_t* packet, int, std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(Decoder_Interface_Decode(decoder, packet, samples, 0);)
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        const std::uint8_t noData = kNoDataHeader;
        LINEBIRD_UNCHECKED_CALL(Decoder_Interface_Decode(decoder, &noData, samples, 0);)
    }

    // The first byte is the frame type, which the channel carries apart from the speech bits.
    void flipBits(std::uint8_t* packet, int bytes, LineRandom& random) noexcept LINEBIRD_NONBLOCKING override
    {
        VoiceCodec::flipBits(packet + 1, bytes - 1, random);
    }

private:
    static constexpr int kFrameSamples = 160;
    // Frame type 15, "no data", with the quality bit set.
    static constexpr std::uint8_t kNoDataHeader = 0x7c;

    void release()
    {
        if (encoder != nullptr)
            Encoder_Interface_exit(encoder);
        if (decoder != nullptr)
            Decoder_Interface_exit(decoder);
        encoder = decoder = nullptr;
    }

    void* encoder = nullptr;
    void* decoder = nullptr;
    Mode mode = MR122;
};
} // namespace

std::unique_ptr<VoiceCodec> makeAmrNbCodec()
{
    return std::make_unique<AmrNbCodec>();
}
} // namespace linebird

#include "CodecUnits.h"

#include "line/codecs/CHandle.h"

#include <opus.h>

#include <algorithm>

namespace linebird
{
namespace
{
constexpr CodecMode kModes[] = {{"6k", 6000},   {"8k", 8000},   {"12k", 12000}, {"16k", 16000},
                                {"24k", 24000}, {"32k", 32000}, {"40k", 40000}};

// Room for the largest packet Opus makes.
constexpr CodecTraits kTraits = []
{
    CodecTraits traits;
    traits.choice = "Opus";
    traits.display = "Opus";
    traits.sampleRate = 16000;
    traits.frameSamples = 320;
    traits.largestPacket = 1275;
    traits.delay = 104;
    traits.modes = kModes;
    return traits;
}();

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

const CodecUnit kOpusUnit{kTraits, makeCodec<OpusCodec>};
} // namespace linebird

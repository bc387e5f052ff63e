#include "OpusCodec.h"

#include "line/codecs/CHandle.h"

#include <opus.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace linebird
{
namespace
{
using namespace opuscodec;

// The first symbols of a frame's range-coded data, read as RFC 6716's range decoder (section 4.1)
// reads them: enough to tell whether a SILK frame carries a copy of the one before.
class RangeDecoder
{
public:
    RangeDecoder(const std::uint8_t* frame, int bytes) noexcept : data(frame), size(bytes)
    {
        rem = next();
        val = rng - 1 - (rem >> 1);
        normalise();
    }

    // A symbol whose chance of being 1 is 1 / 2^logp.
    bool bit(int logp) noexcept
    {
        const auto s = rng >> logp;
        const auto one = val < s;
        if (!one)
            val -= s;
        rng = one ? s : rng - s;
        normalise();
        return one;
    }

private:
    std::uint32_t next() noexcept { return at < size ? data[at++] : 0u; }

    void normalise() noexcept
    {
        while (rng <= (1u << 23))
        {
            rng <<= 8;
            const auto last = rem;
            rem = next();
            const auto symbol = ((last << 8) | rem) >> 1;
            val = ((val << 8) + (255u & ~symbol)) & 0x7fffffffu;
        }
    }

    const std::uint8_t* data;
    int size, at = 0;
    std::uint32_t rng = 128, val = 0, rem = 0;
};

// Whether a packet's one 20-ms frame has SILK's low bit-rate redundancy: a SILK-only or hybrid
// packet (configurations 0 to 15) whose mono SILK layer opens on its voice activity flag and then
// its redundancy flag.
bool carriesRedundancy(const std::uint8_t* packet, int bytes) noexcept LINEBIRD_NONBLOCKING
{
    if (bytes <= 2 || (packet[0] >> 3) >= 16)
        return false;
    unsigned char toc = 0;
    std::array<const unsigned char*, 48> frames{};
    std::array<opus_int16, 48> sizes{};
    LINEBIRD_UNCHECKED_CALL(const auto count =
                                opus_packet_parse(packet, bytes, &toc, frames.data(), sizes.data(), nullptr);)
    if (count != 1 || sizes[0] <= 0)
        return false;
    RangeDecoder symbols(frames[0], sizes[0]);
    symbols.bit(1); // voice activity
    return symbols.bit(1);
}

// Opus for voice over the internet: 16 kHz, 20-ms packets, at a constant bit rate so every mode
// costs what it says. A packet that never comes, or comes too late to play, is Opus's own
// packet-loss concealment.
//
// With DTX the encoder sends a packet of a byte or two in a pause (after 200 ms of it, and a full
// one every 400 ms), which a network need not carry: it is not sent, and the decoder is asked for a
// packet it did not get, which after a pause's quiet packets is its comfort noise. With recovery,
// SILK packets carry a coarser copy of the packet before, sized for the loss the encoder is told.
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
        dtx = recovery = false;
        lossPercent = 0;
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

    void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING override
    {
        if (on == dtx)
            return;
        dtx = on;
        LINEBIRD_UNCHECKED_CALL(opus_encoder_ctl(encoder.get(), OPUS_SET_DTX(on ? 1 : 0));)
    }

    void setRecovery(bool on, float expectedLoss) noexcept LINEBIRD_NONBLOCKING override
    {
        const auto percent =
            on ? static_cast<int>(std::lrint(std::clamp(expectedLoss, 0.0f, 1.0f) * 100.0f)) : 0;
        if (on == recovery && percent == lossPercent)
            return;
        recovery = on;
        lossPercent = percent;
        LINEBIRD_UNCHECKED_CALL(opus_encoder_ctl(encoder.get(), OPUS_SET_INBAND_FEC(on ? 1 : 0));
                                opus_encoder_ctl(encoder.get(), OPUS_SET_PACKET_LOSS_PERC(percent));)
    }

    // A packet of two bytes or less needs no sending.
    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(const auto bytes =
                                    static_cast<int>(opus_encode(encoder.get(), samples, kTraits.frameSamples,
                                                                 packet, kTraits.largestPacket));)
        return dtx && bytes <= 2 ? 0 : bytes;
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

    bool recover(const std::uint8_t* next, int bytes,
                 std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        if (!carriesRedundancy(next, bytes))
            return false;
        LINEBIRD_UNCHECKED_CALL(
            const auto made = opus_decode(decoder.get(), next, bytes, samples, kTraits.frameSamples, 1);)
        silenceIfFailed(made, samples);
        return true;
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
    bool dtx = false, recovery = false;
    int lossPercent = 0;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> opuscodec::Unit::make()
{
    return std::make_unique<OpusCodec>();
}
} // namespace linebird

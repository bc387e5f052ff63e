#include "AmrWbCodec.h"

#include "line/codecs/CHandle.h"

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace linebird
{
namespace
{
using namespace amrwbcodec;

// Each mode's class A, B and C bits as 3GPP TS 26.201 divides them, by frame type 0 (6.6k) to 8
// (23.85k), then the silence descriptor's (9) 40 bits, all of them class A.
constexpr std::array<std::array<int, 3>, 10> kClassBits{{{54, 78, 0},
                                                         {64, 113, 0},
                                                         {72, 181, 0},
                                                         {72, 213, 0},
                                                         {72, 245, 0},
                                                         {72, 293, 0},
                                                         {72, 325, 0},
                                                         {72, 389, 0},
                                                         {72, 405, 0},
                                                         {40, 0, 0}}};

// The storage format keeps the speech bits in the order of their sensitivity, class A first,
// straight after the header byte.
constexpr auto kSensitivityOrder = []
{
    std::array<std::uint16_t, 477> order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint16_t>(kTraits.headerBits + static_cast<int>(i));
    return order;
}();

// AMR wide band (HD voice), 20-ms packets at 16 kHz in the storage format: VisualOn's encoder and
// OpenCORE's decoder.
//
// OpenCORE's own handling of a lost or bad frame (its bad-frame indication, "no data" or "speech
// lost" alike) falls from the voice to -55 dB within 20 ms, where 3GPP TS 26.191 substitutes the
// last good frame's parameters and lets the gains fall over several frames before it mutes. So a
// lost packet, or one whose class A bits failed the receiver's CRC, is the last good packet
// decoded again and played quieter with each packet of the loss, as the same library's AMR-NB
// decoder falls on sustained voice (-1.6, -9.5, -19, -24, -31, -45 dB over its first six lost
// frames): the steps below, then a glide to silence over the 8th, silent 160 ms into the loss,
// while the decoder is told "no data" so that its memories die away too. Each packet's level
// glides from the last, and the first good packet after a loss glides back up to full.
//
// With DTX the encoder's voice activity detector sends a silence descriptor now and then in a
// pause and between them "no data", which is not sent. The decoder is handed "no data" for those
// and goes on with its comfort noise from the last descriptor; so it does for a packet lost in a
// pause, as TS 26.193 has a lost descriptor's parameters repeated, where repeating the last speech
// would bring back a word from before the pause.
class AmrWbCodec final : public VoiceCodec
{
public:
    AmrWbCodec() : VoiceCodec(kTraits) {}

    void prepare() override
    {
        encoder.reset(E_IF_init());
        decoder.reset(D_IF_init());
        badInARow = 0;
        lastGain = 1.0f;
        inPause = false;
        // Before any good packet, a loss repeats silence.
        const CHandle<void, E_IF_exit> scratch(E_IF_init());
        const std::array<std::int16_t, kTraits.frameSamples> silence{};
        E_IF_encode(scratch.get(), mode, silence.data(), lastGood.data(), 0);
    }

    void setMode(int newMode) noexcept LINEBIRD_NONBLOCKING override { mode = newMode; }

    void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING override { dtx = on; }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(const auto bytes =
                                    E_IF_encode(encoder.get(), mode, samples, packet, dtx ? 1 : 0);)
        return frameTypeOf(packet) == kNoData ? 0 : bytes;
    }

    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        badInARow = 0;
        inPause = frameTypeOf(packet) == kSilenceDescriptor;
        if (inPause)
        {
            play(packet, 1.0f, samples);
            return;
        }
        std::copy_n(packet, std::min(bytes, kTraits.largestPacket), lastGood.begin());
        play(lastGood.data(), 1.0f, samples);
    }

    void decodeUnsent(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        badInARow = 0;
        inPause = true;
        playNoData(1.0f, samples);
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        if (inPause)
        {
            playNoData(1.0f, samples);
            return;
        }
        ++badInARow;
        if (badInARow > static_cast<int>(kSubstituteGains.size()))
        {
            playNoData(0.0f, samples);
            return;
        }
        play(lastGood.data(), kSubstituteGains[static_cast<size_t>(badInARow - 1)], samples);
    }

    void decodeBadFrame(const std::uint8_t*, int,
                        std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        conceal(samples);
    }

    BitClasses bitClasses(const std::uint8_t* packet, int) const noexcept LINEBIRD_NONBLOCKING override
    {
        const auto frameType = static_cast<size_t>((packet[0] >> 3) & 0x0f);
        if (frameType >= kClassBits.size())
            return {};
        return {kSensitivityOrder.data(), kClassBits[frameType]};
    }

private:
    // Frame type 15, "no data", with the quality bit set.
    static constexpr std::uint8_t kNoDataHeader = 0x7c;
    static constexpr int kSilenceDescriptor = 9, kNoData = 15;

    static int frameTypeOf(const std::uint8_t* packet) noexcept { return (packet[0] >> 3) & 0x0f; }

    void playNoData(float gain, std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING
    {
        const std::uint8_t noData = kNoDataHeader;
        play(&noData, gain, samples);
    }
    // -1, -6, -12, -18, -24, -30 and -40 dB.
    static constexpr std::array<float, 7> kSubstituteGains{0.891f,  0.501f,  0.251f, 0.126f,
                                                           0.0631f, 0.0316f, 0.01f};

    // A packet decoded, its level gliding from the last packet's gain to `gain`.
    void play(const std::uint8_t* packet, float gain, std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING
    {
        LINEBIRD_UNCHECKED_CALL(D_IF_decode(decoder.get(), packet, samples, _good_frame);)
        if (gain == 1.0f && lastGain == 1.0f)
            return;
        constexpr auto count = kTraits.frameSamples;
        for (int i = 0; i < count; ++i)
        {
            const auto g = lastGain + (gain - lastGain) * static_cast<float>(i + 1) / count;
            samples[i] = static_cast<std::int16_t>(std::lrint(static_cast<float>(samples[i]) * g));
        }
        lastGain = gain;
    }

    CHandle<void, E_IF_exit> encoder;
    CHandle<void, D_IF_exit> decoder;
    int mode = 8;
    std::array<std::uint8_t, kTraits.largestPacket> lastGood{};
    int badInARow = 0;
    float lastGain = 1.0f;
    bool dtx = false;
    bool inPause = false; // the last packet heard was a silence descriptor, or none was sent
};
} // namespace

template <> std::unique_ptr<VoiceCodec> amrwbcodec::Unit::make()
{
    return std::make_unique<AmrWbCodec>();
}
} // namespace linebird

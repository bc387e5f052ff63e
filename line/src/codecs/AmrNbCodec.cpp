#include "AmrNbCodec.h"

#include "line/codecs/CHandle.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace linebird
{
namespace
{
using namespace amrnbcodec;

// Each mode's class A, B and C bits as 3GPP TS 26.101 divides them, by frame type 0 (4.75k) to 7
// (12.2k), then the silence descriptor's (8) 39 bits, all of them class A.
constexpr std::array<std::array<int, 3>, 9> kClassBits{{{42, 53, 0},
                                                        {49, 54, 0},
                                                        {55, 63, 0},
                                                        {58, 76, 0},
                                                        {61, 87, 0},
                                                        {75, 84, 0},
                                                        {65, 99, 40},
                                                        {81, 103, 60},
                                                        {39, 0, 0}}};

// The storage format keeps the speech bits in the order of their sensitivity, class A first,
// straight after the header byte.
constexpr auto kSensitivityOrder = []
{
    std::array<std::uint16_t, 244> order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint16_t>(kTraits.headerBits + static_cast<int>(i));
    return order;
}();

// AMR narrow band (3G mobile), 20-ms packets in the storage format: a byte of frame type, then the
// mode's bits. A lost packet reaches the decoder as "no data", and so does one whose class A bits
// failed the receiver's CRC: OpenCORE's decoder takes its bad-frame indication as "no data", which
// its error concealment treats as a bad frame, substituting the last good frame's parameters with
// their gains stepped down, as 3GPP TS 26.091's example solution does.
//
// With DTX the encoder's voice activity detector decides: in a pause it sends a silence descriptor
// now and then and between them a "no data" frame, which is not sent at all. The decoder is handed
// "no data" for those too, and its own DTX handler (TS 26.093) tells them from a lost packet by its
// state: after a silence descriptor it goes on with comfort noise, after speech it conceals.
class AmrNbCodec final : public VoiceCodec
{
public:
    AmrNbCodec() : VoiceCodec(kTraits) {}

    void prepare() override
    {
        encoder.reset(Encoder_Interface_init(0));
        silenceSuppressing.reset(Encoder_Interface_init(1));
        decoder.reset(Decoder_Interface_init());
    }

    // Each of the two encoders keeps its own history: after a switch the decoder follows the other
    // within a few packets, as after a codec's mode change.
    void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING override { dtx = on; }

    void setMode(int newMode) noexcept LINEBIRD_NONBLOCKING override { mode = static_cast<Mode>(newMode); }

    // OpenCORE's encoder writes over the samples it is given, const as they are declared.
    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        std::array<std::int16_t, kTraits.frameSamples> scratch;
        std::copy_n(samples, kTraits.frameSamples, scratch.begin());
        auto* state = dtx ? silenceSuppressing.get() : encoder.get();
        LINEBIRD_UNCHECKED_CALL(const auto bytes =
                                    Encoder_Interface_Encode(state, mode, scratch.data(), packet, 0);)
        return isNoData(packet) ? 0 : bytes;
    }

    void decode(const std::uint8_t* packet, int, std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(Decoder_Interface_Decode(decoder.get(), packet, samples, 0);)
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override { decodeNoData(samples); }

    void decodeUnsent(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override { decodeNoData(samples); }

    void decodeBadFrame(const std::uint8_t* packet, int,
                        std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(Decoder_Interface_Decode(decoder.get(), packet, samples, 1);)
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

    static bool isNoData(const std::uint8_t* packet) noexcept
    {
        return ((packet[0] >> 3) & 0x0f) == ((kNoDataHeader >> 3) & 0x0f);
    }

    void decodeNoData(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING
    {
        const std::uint8_t noData = kNoDataHeader;
        LINEBIRD_UNCHECKED_CALL(Decoder_Interface_Decode(decoder.get(), &noData, samples, 0);)
    }

    CHandle<void, Encoder_Interface_exit> encoder, silenceSuppressing;
    CHandle<void, Decoder_Interface_exit> decoder;
    Mode mode = MR122;
    bool dtx = false;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> amrnbcodec::Unit::make()
{
    return std::make_unique<AmrNbCodec>();
}
} // namespace linebird

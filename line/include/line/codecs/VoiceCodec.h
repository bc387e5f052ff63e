#pragma once

#include "line/LineRandom.h"
#include "line/Nonblocking.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace linebird
{
// One of a codec's rates, as the quality control picks it, with what the E-model charges for it
// (ITU-T G.113's planning values, or the codec's own choice where G.113 gives none).
struct CodecMode
{
    const char* name; // "12.2k"
    int bitsPerSecond;
    // The equipment impairment factor with no loss: Ie for a narrow-band codec, Ie,wb on G.107.1's
    // scale to 129 for a wide-band one.
    double ie;
    // The packet-loss robustness factor Bpl: how slowly the impairment grows with the loss, its
    // concealment counted.
    double bpl;
};

// Packet-loss robustness factors from ITU-T G.113 Appendix I that codecs it gives none borrow too.
namespace g113
{
inline constexpr double kConcealedG711Bpl = 25.1; // with the concealment of G.711's Appendix I
inline constexpr double kG729aBpl = 19.0;         // G.729 Annex A, two 10-ms frames a packet
inline constexpr double kGsmEfrBpl = 10.0;        // GSM's enhanced full rate
} // namespace g113

// A codec's modes, slowest first: a view of the table its unit holds.
class CodecModes
{
public:
    constexpr CodecModes() = default;
    template <size_t count> constexpr CodecModes(const CodecMode (&modes)[count]) : first(modes), count(count)
    {
    }

    constexpr size_t size() const noexcept { return count; }
    constexpr const CodecMode& operator[](size_t index) const noexcept { return first[index]; }
    constexpr const CodecMode* begin() const noexcept { return first; }
    constexpr const CodecMode* end() const noexcept { return first + count; }

private:
    const CodecMode* first = nullptr;
    size_t count = 0;
};

// What a real codec tells the line about itself.
struct CodecTraits
{
    const char* choice = "";  // the codec parameter's text: "GSM"
    const char* display = ""; // the phone screen's short name: "GSM"
    int sampleRate = 0;       // 8000 or 16000
    int frameSamples = 0;     // samples of one packet at that rate
    int largestPacket = 0;    // bytes
    int headerBits = 0;       // bits of a packet that carry no speech: a frame type, a mark
    // Samples at its rate by which its decoder's voice trails the encoder's: the encoder's
    // look-ahead as the decoded voice shows it against the input.
    int delay = 0;
    // How a link that is still up but poor hurts it: bit errors in the payload (radio links), or
    // packets that arrive too late to play and are concealed like lost ones (packet networks).
    bool poorLinkFlipsBits = false;
    // How many packets after a concealed one its decoder takes to find its way back, while the
    // predictors and memories the concealment left behind still differ from the encoder's: the
    // packets after a loss in which the voice still differs by 6 dB or more from a loss-free call's
    // at times, measured over long calls. The status table and the phone show them as a poor
    // connection, since that is where a listener still hears the loss.
    int recoveryPackets = 0;
    // Whether its encoder can stop sending between words, as the dtx switch asks: its packets in
    // the pauses are silence descriptors now and then and otherwise none, and the far end's decoder
    // plays comfort noise meanwhile. A codec without this goes on sending whatever the switch says.
    bool hasDtx = false;
    // Whether a packet can carry a coarser copy of the one before it, from which the receiver
    // rebuilds that packet when it is lost rather than concealing it (in-band forward error
    // correction).
    bool recoversFromNext = false;
    // A radio codec's names for its sensitivity classes, most protected first: "Ia", "Ib", "II".
    std::array<const char*, 3> bitClassNames{};
    CodecModes modes;
};

// The speech bits of a radio codec's packet, class by class as its channel coding protects them,
// the most protected class first (GSM's Ia, Ib, II; AMR's A, B, C), each class in its own order of
// importance. A position counts the packet's bits from its first byte's most significant bit.
struct BitClasses
{
    const std::uint16_t* positions = nullptr;
    std::array<int, 3> counts{};
};

// A real voice codec from its reference library, one packet at a time in 16-bit samples at its own
// rate. Made whole before the audio thread uses it: nothing here allocates or locks.
class VoiceCodec
{
public:
    explicit VoiceCodec(const CodecTraits& ownTraits) : codecTraits(ownTraits) {}
    virtual ~VoiceCodec() = default;

    const CodecTraits& traits() const noexcept LINEBIRD_NONBLOCKING { return codecTraits; }

    // The state of a codec that has heard nothing yet. May allocate: not on the audio thread.
    virtual void prepare() = 0;

    // An index into the traits' modes; takes effect from the next packet, as a mode switch in a
    // call does.
    virtual void setMode(int mode) noexcept LINEBIRD_NONBLOCKING { (void)mode; }

    // Whether the encoder stops sending between words, from the next packet; nothing for codecs
    // whose traits say they have no DTX.
    virtual void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING { (void)on; }

    // Whether each packet carries a copy of the one before for the receiver to rebuild it from,
    // with the share of packets (0 to 1) the encoder is told the link loses, from the next packet;
    // nothing for codecs whose traits say they cannot recover.
    virtual void setRecovery(bool on, float expectedLoss) noexcept LINEBIRD_NONBLOCKING
    {
        (void)on;
        (void)expectedLoss;
    }

    // One packet's samples into the packet; returns its size in bytes, 0 for a packet the encoder
    // does not send (a pause, with DTX on).
    virtual int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING = 0;

    // A packet as the far end received it, into one packet's samples.
    virtual void decode(const std::uint8_t* packet, int bytes,
                        std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING = 0;

    // What the far end plays for a packet that never came, the codec's own way.
    virtual void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING = 0;

    // What the far end plays for a packet the near end did not send: its comfort noise, from the
    // silence descriptors heard so far. By default, as a packet that never came.
    virtual void decodeUnsent(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING { conceal(samples); }

    // A lost packet rebuilt from the copy that the packet after it, `next`, carries, into one
    // packet's samples, in place of concealing it; `next` is decoded as ever afterwards. False, with
    // the decoder untouched, when `next` carries no copy or the codec cannot recover.
    virtual bool recover(const std::uint8_t* next, int bytes,
                         std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING
    {
        (void)next;
        (void)bytes;
        (void)samples;
        return false;
    }

    // Where a packet of this size keeps its bits by class; nothing for codecs whose traits do not
    // say the poor link flips bits.
    virtual BitClasses bitClasses(const std::uint8_t* packet, int bytes) const noexcept LINEBIRD_NONBLOCKING
    {
        (void)packet;
        (void)bytes;
        return {};
    }

    // A packet whose protected bits failed the receiver's check, as the receiver hands it on: by
    // default the frame is treated as never received.
    virtual void decodeBadFrame(const std::uint8_t* packet, int bytes,
                                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING
    {
        (void)packet;
        (void)bytes;
        conceal(samples);
    }

private:
    const CodecTraits& codecTraits;
};

// The codec parameter's choices, in their order: the line's own modelled codec first, so a state
// from before the real codecs plays as it did, then each real codec.
enum class CodecChoice
{
    modelled,
    g711,
    gsm,
    amrNb,
    amrWb,
    opus,
    speex,
    g722,
    g729,
    count
};
constexpr int kCodecChoices = static_cast<int>(CodecChoice::count);

// Every real codec, in the parameter's order.
constexpr std::array<CodecChoice, kCodecChoices - 1> kRealCodecs = []
{
    std::array<CodecChoice, kCodecChoices - 1> all{};
    for (size_t index = 0; index < all.size(); ++index)
        all[index] = static_cast<CodecChoice>(index + 1);
    return all;
}();

// A real codec's unit as the registry and the real codecs' module list it: its choice and traits,
// which the whole line reads, and its maker, which each unit specialises in the module alone.
template <CodecChoice unitChoice, const CodecTraits& unitTraits> struct CodecUnit
{
    static constexpr CodecChoice choice = unitChoice;
    static constexpr const CodecTraits& traits = unitTraits;
    static std::unique_ptr<VoiceCodec> make();
};

// The choice a value of the codec parameter names; a value outside the choices reads as the
// nearest end.
CodecChoice codecChoiceFrom(float value) noexcept LINEBIRD_NONBLOCKING;

// A real codec's traits, and a new codec of that kind; not for the modelled codec.
const CodecTraits& traitsOf(CodecChoice codec) noexcept LINEBIRD_NONBLOCKING;
std::unique_ptr<VoiceCodec> makeVoiceCodec(CodecChoice codec);

// The mode the quality control picks: 0 % the slowest, 100 % the fastest, in the codec's own steps.
int modeForQuality(const CodecTraits& traits, float quality) noexcept LINEBIRD_NONBLOCKING;
} // namespace linebird

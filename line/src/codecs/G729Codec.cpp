#include "G729Codec.h"

#include "line/codecs/CHandle.h"

#include <array>

// bcg729's headers leave their C linkage unsaid.
extern "C"
{
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace linebird
{
namespace
{
using namespace g729codec;

// What became of one 10-ms frame with Annex B: bcg729 says so by the bytes it wrote.
enum class FrameKind : std::uint8_t
{
    unsent = 0,
    silence = kSidBytes,
    speech = kFrameBytes
};

// A packet of two speech frames is their 20 bytes, as without Annex B. Any other packet opens on a
// byte giving each frame's kind, two bits a frame, first frame lowest: it stands in for the RTP
// timestamp and length by which a real receiver tells a descriptor or a speech frame in a packet's
// first 10 ms from one in its second. A packet of two unsent frames is not sent.
struct PacketLayout
{
    std::array<FrameKind, kFramesPerPacket> kinds{};

    bool bothSpeech() const noexcept
    {
        return kinds[0] == FrameKind::speech && kinds[1] == FrameKind::speech;
    }
    bool noneSent() const noexcept { return kinds[0] == FrameKind::unsent && kinds[1] == FrameKind::unsent; }

    std::uint8_t code() const noexcept
    {
        return static_cast<std::uint8_t>(codeOf(kinds[0]) | (codeOf(kinds[1]) << 2));
    }

    // The layout of a packet as received; false for bytes that do not add up to one.
    bool read(const std::uint8_t* packet, int bytes) noexcept
    {
        if (bytes == kFramesPerPacket * kFrameBytes)
        {
            kinds = {FrameKind::speech, FrameKind::speech};
            return true;
        }
        if (bytes < 1)
            return false;
        int total = 1;
        for (int frame = 0; frame < kFramesPerPacket; ++frame)
        {
            const auto code = (packet[0] >> (2 * frame)) & 3;
            if (code == 3)
                return false;
            kinds[static_cast<size_t>(frame)] = kKinds[static_cast<size_t>(code)];
            total += static_cast<int>(kinds[static_cast<size_t>(frame)]);
        }
        return total == bytes;
    }

private:
    static constexpr std::array<FrameKind, 3> kKinds{FrameKind::unsent, FrameKind::silence,
                                                     FrameKind::speech};
    static int codeOf(FrameKind kind) noexcept
    {
        return kind == FrameKind::speech ? 2 : kind == FrameKind::silence ? 1 : 0;
    }
};

// G.729 (CS-ACELP) at 8 kbit/s from bcg729: two 10-ms frames of 10 bytes to a 20-ms packet, as
// VoIP sends it. A packet that never comes, or comes too late to play, is G.729's own concealment
// of two erased frames, which goes on from the last good frame's filter with its gains stepped
// down.
//
// With DTX, Annex B: the encoder's voice activity detector codes a pause as a silence descriptor
// now and then and otherwise sends nothing, and the decoder makes comfort noise from the last
// descriptor for the frames not sent. An erased frame in a pause is comfort noise too: bcg729
// decides that itself, as Annex B's decoder does, from whether the frame before was speech.
class G729Codec final : public VoiceCodec
{
public:
    G729Codec() : VoiceCodec(kTraits) {}

    // Each of the two encoders keeps its own history: after a switch the decoder follows the other
    // within a few packets, as after a codec's mode change.
    void prepare() override
    {
        encoder.reset(initBcg729EncoderChannel(0));
        silenceSuppressing.reset(initBcg729EncoderChannel(1));
        decoder.reset(initBcg729DecoderChannel());
    }

    void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING override { dtx = on; }

    int encode(const std::int16_t* samples, std::uint8_t* packet) noexcept LINEBIRD_NONBLOCKING override
    {
        if (!dtx)
        {
            for (int frame = 0; frame < kFramesPerPacket; ++frame)
                encodeFrame(encoder.get(), samples + frame * kFrameSamples, packet + frame * kFrameBytes);
            return kTraits.largestPacket;
        }
        std::array<std::uint8_t, kTraits.largestPacket> frames{};
        PacketLayout layout;
        int filled = 0;
        for (int frame = 0; frame < kFramesPerPacket; ++frame)
        {
            const auto bytes = encodeFrame(silenceSuppressing.get(), samples + frame * kFrameSamples,
                                           frames.data() + filled);
            layout.kinds[static_cast<size_t>(frame)] = static_cast<FrameKind>(bytes);
            filled += bytes;
        }
        if (layout.noneSent())
            return 0;
        if (layout.bothSpeech())
        {
            std::copy_n(frames.begin(), filled, packet);
            return filled;
        }
        packet[0] = layout.code();
        std::copy_n(frames.begin(), filled, packet + 1);
        return filled + 1;
    }

    // A packet whose bytes make no layout is a bad frame's worth of erasures.
    void decode(const std::uint8_t* packet, int bytes,
                std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        PacketLayout layout;
        if (!layout.read(packet, bytes))
        {
            conceal(samples);
            return;
        }
        const auto* frame = packet + (layout.bothSpeech() ? 0 : 1);
        for (int i = 0; i < kFramesPerPacket; ++i)
        {
            const auto kind = layout.kinds[static_cast<size_t>(i)];
            decodeFrame(kind == FrameKind::unsent ? nullptr : frame, kind, false,
                        samples + i * kFrameSamples);
            frame += static_cast<int>(kind);
        }
    }

    void conceal(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        // An erased frame's bits go unread; the decoder is still handed a frame's worth.
        const std::array<std::uint8_t, kFrameBytes> erased{};
        for (int frame = 0; frame < kFramesPerPacket; ++frame)
            decodeFrame(erased.data(), FrameKind::speech, true, samples + frame * kFrameSamples);
    }

    void decodeUnsent(std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING override
    {
        for (int frame = 0; frame < kFramesPerPacket; ++frame)
            decodeFrame(nullptr, FrameKind::unsent, false, samples + frame * kFrameSamples);
    }

private:
    // The frame's bytes: 10, 2 for a descriptor, 0 for a frame not sent.
    static int encodeFrame(bcg729EncoderChannelContextStruct* channel, const std::int16_t* samples,
                           std::uint8_t* frame) noexcept LINEBIRD_NONBLOCKING
    {
        std::uint8_t bytes = 0;
        LINEBIRD_UNCHECKED_CALL(bcg729Encoder(channel, samples, frame, &bytes);)
        return bytes;
    }

    // bcg729 takes a descriptor and a frame not sent alike as a descriptor frame, the one with its
    // bytes, the other with none.
    void decodeFrame(const std::uint8_t* frame, FrameKind kind, bool erased,
                     std::int16_t* samples) noexcept LINEBIRD_NONBLOCKING
    {
        const std::uint8_t descriptor = kind != FrameKind::speech ? 1 : 0;
        LINEBIRD_UNCHECKED_CALL(bcg729Decoder(decoder.get(), frame, static_cast<std::uint8_t>(kind),
                                              static_cast<std::uint8_t>(erased ? 1 : 0), descriptor, 0,
                                              samples);)
    }

    CHandle<bcg729EncoderChannelContextStruct, closeBcg729EncoderChannel> encoder, silenceSuppressing;
    CHandle<bcg729DecoderChannelContextStruct, closeBcg729DecoderChannel> decoder;
    bool dtx = false;
};
} // namespace

template <> std::unique_ptr<VoiceCodec> g729codec::Unit::make()
{
    return std::make_unique<G729Codec>();
}
} // namespace linebird

#pragma once

#include "line/LineRandom.h"
#include "line/LineStatus.h"
#include "line/Nonblocking.h"
#include "line/codecs/CHandle.h"
#include "line/codecs/PacketChannel.h"
#include "line/codecs/VoiceCodec.h"

#include <speex/speex_resampler.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace linebird
{
// The voice through a real codec, in place of the modelled one: resampled to the codec's rate, cut
// into its packets, encoded, carried (or lost, or damaged) and decoded, and resampled back. The
// packets leave as soon as they are full, and the voice comes back from a queue primed with one
// packet's worth of silence, so the path's delay is fixed: the resamplers', that one packet's and
// the codec's own look-ahead.
//
// The buffers are sized in prepare and the codecs made in prepareCodecs, every codec at once, so
// switching codecs while playing allocates nothing; each codec keeps its own history. Until the
// codecs are made, a real codec asked for plays as the modelled one.
class CodecPath
{
public:
    // One packet as it passed: the codec's input, the bytes that reached the far end's decoder and
    // what it played, with the packet's record.
    struct PacketPass
    {
        const std::int16_t* input;
        const std::uint8_t* packet;
        int bytes;
        const PacketRecord& record;
        const std::int16_t* decoded;
    };
    struct PacketListener
    {
        virtual ~PacketListener() = default;
        virtual void packetPassed(const PacketPass& pass) noexcept LINEBIRD_NONBLOCKING = 0;
    };

    // How the packets of the run so far went. Concealed packets are the ones the decoder had to
    // fill in, lost, late or bad; their runs give the loss's burstiness. Unsent ones (DTX) are
    // counted among the packets but are no loss.
    struct Counts
    {
        juce::int64 packets = 0, lost = 0, damaged = 0, concealed = 0, concealedRuns = 0, unsent = 0;
    };

    // Where packet k's voice is heard in the line's output, lined up with its input: from
    // k x samplesPerPacket - offset, in host samples.
    struct Slots
    {
        double samplesPerPacket = 0.0, offset = 0.0;
    };

    explicit CodecPath(juce::int64 lineSeed);
    ~CodecPath();

    // The buffers and resamplers for the host's rate, runs of at most `largestRun` samples, and
    // every codec again if they were made before.
    void prepare(double hostRate, int largestRun);

    // Makes every codec, loading the real codecs' module first; false when it cannot be loaded.
    // Not on the audio thread, but it may run while the audio thread plays: the codecs take over
    // from the block after it returns. Never at the same time as prepare.
    bool prepareCodecs();
    bool codecsReady() const noexcept LINEBIRD_NONBLOCKING { return ready.load(std::memory_order_acquire); }

    // The codec that plays when `codec` is asked for: the modelled one until the codecs are made.
    CodecChoice playable(CodecChoice codec) const noexcept LINEBIRD_NONBLOCKING
    {
        return codecsReady() ? codec : CodecChoice::modelled;
    }

    // The codec that carries the voice, if it is playable; with the modelled codec the path idles.
    // Quality picks the mode.
    void select(CodecChoice codec, float quality) noexcept LINEBIRD_NONBLOCKING;
    bool isActive() const noexcept { return current != nullptr; }

    // How late the voice comes back, in host samples, through the codec selected or any codec.
    int latency() const noexcept LINEBIRD_NONBLOCKING { return latencyOf(asked); }
    int latencyOf(CodecChoice codec) const noexcept LINEBIRD_NONBLOCKING;
    int largestLatency() const noexcept;

    // The dropouts control's share, which the link's channel follows from the next packet.
    void setDropouts(float share) noexcept LINEBIRD_NONBLOCKING { dropouts = share; }
    // Whether the codec stops sending between words where it can (its DTX), from the next packet.
    void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING { dtx = on; }
    // Whether a codec that can has its packets carry a copy of the one before, for a receiver to
    // rebuild a lost one from; the encoder is told the loss the channel promises at the dropouts
    // control's share. From the next packet.
    void setRecovery(bool on) noexcept LINEBIRD_NONBLOCKING { recovery = on; }
    // The share of packets the far end loses at a setting of the dropouts control: the lost ones
    // and the late share of the poor ones, as the channel promises them.
    static float expectedLossAt(float dropouts) noexcept LINEBIRD_NONBLOCKING;

    // Holds the link in one state whatever the control says, or lets the channel decide again.
    void holdLink(std::optional<LinkState> state) noexcept { heldLink = state; }

    void processRun(float* samples, int count) noexcept LINEBIRD_NONBLOCKING;

    // The status of the packet whose voice leaves the path now.
    linestatus::Status heardStatus() const noexcept LINEBIRD_NONBLOCKING;
    Slots slots() const noexcept;

    const Counts& counts() const noexcept { return packetCounts; }

    void setPacketListener(PacketListener* listener) noexcept { packetListener = listener; }

private:
    using Resampler = CHandle<SpeexResamplerState, speex_resampler_destroy>;

    void makeResamplers();
    void restart() noexcept LINEBIRD_NONBLOCKING;
    struct Filled
    {
        int taken, made; // host samples in, codec samples out
    };
    Filled fillPacket(const float* samples, int count) noexcept LINEBIRD_NONBLOCKING;
    void changeCodec() noexcept LINEBIRD_NONBLOCKING;
    void fadeOutQueueEnd() noexcept LINEBIRD_NONBLOCKING;
    void passPacket() noexcept LINEBIRD_NONBLOCKING;
    void fromCodecRate() noexcept LINEBIRD_NONBLOCKING;
    void takeOutput(float* samples, int count) noexcept LINEBIRD_NONBLOCKING;
    void tellEncoder() noexcept LINEBIRD_NONBLOCKING;
    PacketRecord carry(int bytes) noexcept LINEBIRD_NONBLOCKING;
    void count(const PacketRecord& record) noexcept LINEBIRD_NONBLOCKING;
    int primingFor(const CodecTraits& traits) const noexcept;

    double hostRate = 48000.0;
    std::array<std::unique_ptr<VoiceCodec>, kRealCodecs.size()> codecs;
    std::array<int, kCodecChoices> latencies{}; // by choice; the modelled codec's stays 0
    std::array<Resampler, 2> down, up;          // for 8 and 16 kHz codecs
    std::array<int, 2> resamplerDelay{}, downDelay{}, upDelay{};

    std::atomic<bool> ready{false};
    CodecChoice selected = CodecChoice::modelled, asked = CodecChoice::modelled;
    float askedQuality = 0.0f;
    VoiceCodec* current = nullptr;
    SpeexResamplerState* currentDown = nullptr;
    SpeexResamplerState* currentUp = nullptr;

    std::vector<float> atCodecRate, decodedAtCodecRate;
    std::vector<std::int16_t> packetInput, decoded;
    std::vector<std::uint8_t> packet;
    int packetFill = 0;

    std::vector<float> queue; // the voice back at the host's rate, a ring
    int queueRead = 0, queueFill = 0;

    PacketChannel channel;
    float dropouts = 0.0f;
    bool dtx = false, recovery = false;
    std::optional<LinkState> heldLink;
    juce::int64 packetIndex = 0;
    // The fates of the packets in flight, by index: the queue holds a packet or two at most.
    std::array<linestatus::Status, 8> recentStatuses{};
    int sinceConcealed = std::numeric_limits<int>::max() / 2;
    juce::int64 firstPacketHere = 0, takenHere = 0; // since the codec last changed
    bool lastConcealed = false;
    Counts packetCounts;
    PacketListener* packetListener = nullptr;
};
} // namespace linebird

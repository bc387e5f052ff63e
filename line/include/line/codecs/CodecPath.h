#pragma once

#include "line/LineRandom.h"
#include "line/LineStatus.h"
#include "line/Nonblocking.h"
#include "line/codecs/CHandle.h"
#include "line/codecs/NetworkDelay.h"
#include "line/codecs/PacketChannel.h"
#include "line/codecs/PlayoutBuffer.h"
#include "line/codecs/TimeScaler.h"
#include "line/codecs/VoiceCodec.h"

#include <speex/speex_resampler.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace linebird
{
// The voice through a real codec, in place of the modelled one: resampled to the codec's rate, cut
// into its packets, encoded, carried (or lost, or damaged) and decoded, and resampled back. The
// packets leave as soon as they are full, and the voice comes back from a queue primed with one
// packet's worth of silence, so the path's delay is fixed: the resamplers', that one packet's and
// the codec's own look-ahead.
//
// On a jumpy packet network, or with the two ends' clocks apart, the packets instead cross the
// network with delays of their own and wait in the far end's playout buffer, which plays each in
// its turn, conceals one that comes too late, and stretches or squeezes the voice to wait longer or
// catch up. The path's delay is then the nominal one the buffer starts at, and the voice moves
// around it as the buffer adapts.
//
// The buffers are sized in prepare and the codecs made in prepareCodecs, every codec at once, so
// switching codecs while playing allocates nothing; each codec keeps its own history. Until the
// codecs are made, a real codec asked for plays as the modelled one.
class CodecPath
{
public:
    // Where a packet's voice went, in host samples from the path's start: where its voice began in
    // the input, when it left the sender and arrived (never, for a lost one), where it began to
    // play in the path's output (later than its voice by the path's latency, when the buffer plays
    // at its nominal delay) and for how long, stretched or squeezed.
    struct PacketTiming
    {
        double voiceAt, sentAt, arrivedAt, playedAt, playedFor;
    };

    // One packet as it passed: the codec's input, the bytes that reached the far end's decoder and
    // what it played, with the packet's record.
    struct PacketPass
    {
        const std::int16_t* input;
        const std::uint8_t* packet;
        int bytes;
        const PacketRecord& record;
        const std::int16_t* decoded;
        const PacketTiming& timing;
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
        // Through the playout buffer: packets that overtook the one sent before them, and the
        // time the voice was stretched (above 0) or squeezed, in host samples.
        juce::int64 reordered = 0;
        double stretched = 0.0;
    };

    // The packet network a call crosses: its jitter (the mean of each packet's delay beyond the
    // fastest), how far the sender's clock runs from the receiver's, and whether the codec's
    // in-band recovery is on. Radio codecs keep their circuit's fixed timing.
    struct Network
    {
        // As far as the line models them.
        static constexpr float kLargestJitterMs = 100.0f, kLargestDriftPpm = 100.0f;

        float jitterMs = 0.0f, driftPpm = 0.0f;
        bool recovery = false;
    };

    // Where packet k's voice is heard in the line's output, lined up with its input: from
    // k x samplesPerPacket - offset, in host samples, unless the playout buffer moves it.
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

    // How late the voice comes back, in host samples, through the codec selected or any codec,
    // with the buffer's nominal delay over a network.
    int latency() const noexcept LINEBIRD_NONBLOCKING { return latencyOf(asked, network); }
    int latencyOf(CodecChoice codec, const Network& over) const noexcept LINEBIRD_NONBLOCKING;
    int largestLatency() const noexcept;

    // From the next packet; a change that puts the playout buffer in or takes it out starts the
    // path afresh.
    void setNetwork(const Network& over) noexcept LINEBIRD_NONBLOCKING;
    // Whether the codec's packets go through the playout buffer over this network.
    static bool buffers(CodecChoice codec, const Network& over) noexcept LINEBIRD_NONBLOCKING;
    bool isBuffering() const noexcept LINEBIRD_NONBLOCKING { return buffering; }
    // The playout delay the buffer plays with now: from when the packet playing left the sender
    // until it plays, in host samples.
    double bufferDelay() const noexcept LINEBIRD_NONBLOCKING { return playingDelay; }

    // The dropouts control's share, which the link's channel follows from the next packet.
    void setDropouts(float share) noexcept LINEBIRD_NONBLOCKING { dropouts = share; }
    // Whether the codec stops sending between words where it can (its DTX), from the next packet.
    void setDtx(bool on) noexcept LINEBIRD_NONBLOCKING { dtx = on; }
    // The share of packets the far end loses at a setting of the dropouts control: the lost ones
    // and the late share of the poor ones, as the channel promises them, and over a jumpy network
    // the ones the playout buffer lets go by.
    static float expectedLossAt(float dropouts, const Network& over) noexcept LINEBIRD_NONBLOCKING;

    // Holds the link in one state whatever the control says, or lets the channel decide again.
    void holdLink(std::optional<LinkState> state) noexcept { heldLink = state; }

    void processRun(float* samples, int count) noexcept LINEBIRD_NONBLOCKING;

    // The status of the packet whose voice leaves the path now, or left it `samplesAgo` host samples
    // before: what the line's output plays now when another stage delays the path's voice by that.
    linestatus::Status heardStatus(int samplesAgo = 0) const noexcept LINEBIRD_NONBLOCKING;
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
    std::pair<int, int> toDriftedRate(const float* samples, int count,
                                      int wanted) noexcept LINEBIRD_NONBLOCKING;
    void changeCodec() noexcept LINEBIRD_NONBLOCKING;
    void fadeOutQueueEnd() noexcept LINEBIRD_NONBLOCKING;
    void passPacket() noexcept LINEBIRD_NONBLOCKING;
    void fromCodecRate(const std::int16_t* samples, int count) noexcept LINEBIRD_NONBLOCKING;
    void takeOutput(float* samples, int count) noexcept LINEBIRD_NONBLOCKING;
    void tellEncoder() noexcept LINEBIRD_NONBLOCKING;
    PacketRecord carry(int bytes) noexcept LINEBIRD_NONBLOCKING;
    void settle(PacketRecord& record) noexcept LINEBIRD_NONBLOCKING;
    void count(const PacketRecord& record) noexcept LINEBIRD_NONBLOCKING;
    int primingFor(const CodecTraits& traits) const noexcept;

    // The playout buffer's side.
    double bufferAim(const CodecTraits& traits, const Network& over) const noexcept LINEBIRD_NONBLOCKING;
    double bufferMargin(const CodecTraits& traits, const Network& over) const noexcept LINEBIRD_NONBLOCKING;
    double packetSpacing(const CodecTraits& traits) const noexcept LINEBIRD_NONBLOCKING;
    void restartBuffer() noexcept LINEBIRD_NONBLOCKING;
    void setDrift(float ppm) noexcept LINEBIRD_NONBLOCKING;
    void sendPacket() noexcept LINEBIRD_NONBLOCKING;
    void playUntil(juce::int64 needed) noexcept LINEBIRD_NONBLOCKING;
    void playNext() noexcept LINEBIRD_NONBLOCKING;
    bool rebuildFromNext(juce::int64 index, double due) noexcept LINEBIRD_NONBLOCKING;
    linestatus::Status bufferedStatus(int samplesAgo) const noexcept LINEBIRD_NONBLOCKING;
    float playoutRate(const std::int16_t* samples, int count, double error) noexcept LINEBIRD_NONBLOCKING;

    double hostRate = 48000.0;
    std::array<std::unique_ptr<VoiceCodec>, kRealCodecs.size()> codecs;
    std::array<int, kCodecChoices> latencies{}; // by choice; the modelled codec's stays 0
    std::array<Resampler, 2> down, up;          // for 8 and 16 kHz codecs
    std::array<Resampler, 2> drift;             // the sender's clock running apart, at the codec's rate
    std::array<int, 2> resamplerDelay{}, downDelay{}, upDelay{};

    std::atomic<bool> ready{false};
    CodecChoice selected = CodecChoice::modelled, asked = CodecChoice::modelled;
    float askedQuality = 0.0f;
    VoiceCodec* current = nullptr;
    SpeexResamplerState* currentDown = nullptr;
    SpeexResamplerState* currentUp = nullptr;
    SpeexResamplerState* currentDrift = nullptr;

    std::vector<float> atCodecRate, decodedAtCodecRate, driftInput;
    int driftPending = 0;
    std::vector<std::int16_t> packetInput, decoded, scaled;
    std::vector<std::uint8_t> packet;
    int packetFill = 0;

    std::vector<float> queue; // the voice back at the host's rate, a ring
    int queueRead = 0, queueFill = 0;

    PacketChannel channel;
    float dropouts = 0.0f;
    bool dtx = false;
    std::optional<LinkState> heldLink;
    juce::int64 packetIndex = 0;
    // The fates of the packets in flight, by index: the queue holds a packet or two at most.
    std::array<linestatus::Status, 8> recentStatuses{};
    int sinceConcealed = std::numeric_limits<int>::max() / 2;
    juce::int64 firstPacketHere = 0, takenHere = 0; // since the codec last changed
    bool lastConcealed = false;
    Counts packetCounts;
    PacketListener* packetListener = nullptr;

    Network network;
    bool buffering = false;
    float driftSet = 0.0f;
    NetworkDelay delays;
    PlayoutBuffer playout;
    std::unique_ptr<TimeScaler> scaler;
    bool adjusting = false;
    juce::int64 queued = 0, outputTaken = 0; // host samples since the path started
    juce::int64 nextToPlay = 0;
    double sendClock = 0.0, lastArrival = 0.0, lastPlayedAt = 0.0, playingDelay = 0.0;
    // The packets last played, where they began in the output and how they were heard.
    struct Heard
    {
        double playedAt = 0.0;
        linestatus::Status status = linestatus::onCall;
    };
    std::array<Heard, 16> heardPackets{};
    juce::int64 heardCount = 0;
};
} // namespace linebird

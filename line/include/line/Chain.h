#pragma once

#include "line/LineRandom.h"
#include "line/Nonblocking.h"
#include "line/codecs/CodecPath.h"
#include "line/stages/BandFilters.h"
#include "line/stages/Converter.h"
#include "line/stages/DryDelay.h"
#include "line/stages/Echoes.h"
#include "line/stages/FrameEngine.h"
#include "line/stages/Gate.h"
#include "line/stages/Leveler.h"
#include "line/stages/LineNoise.h"
#include "line/stages/PeakHold.h"
#include "line/stages/PostFilters.h"
#include "line/stages/Room.h"
#include "line/stages/Speaker.h"
#include "line/state/Parameters.h"

#include <array>
#include <atomic>

namespace linebird
{
// Where the host's transport stands for a block. A host that tells nothing counts as playing, so the
// line stays alive in simple hosts.
struct Transport
{
    bool known = false;
    bool playing = true;
};

// What the line shows while it plays: read from any thread, written only by the one that processes.
struct ReadOuts
{
    std::atomic<float> outputLevelDb{PeakHold::kFloorDb};
    std::atomic<int> lineStatus{0};
    std::atomic<double> callSeconds{0.0};
    // Over a packet network: the delay the far end's playout buffer plays with, in milliseconds;
    // below 0 with no buffer.
    std::atomic<float> bufferDelayMs{-1.0f};
};

// The whole line for one or two channels: the mono sum of the input through every stage to the far
// end's loudspeaker, mixed with the dry input delayed by the line's latency. Every face of the line
// runs it: the plug-in, the renderer and the Python module.
class Chain
{
public:
    // Every chain starts its random sequence from the seed, so two chains with one seed and the same
    // input and settings put out the same samples.
    explicit Chain(juce::int64 seed = kDefaultSeed);

    // Sizes every stage for the rate and starts the line afresh. Allocates; not on the audio thread.
    void prepare(double sampleRate, const LineSettings& settings);

    // One block in place: `right` is nullptr for mono. The settings are read once, before the first
    // sample; `bypassed` plays the dry input alone, delayed as the line's output is.
    void process(float* left, float* right, int samples, const LineSettings& settings, bool bypassed,
                 Transport transport) noexcept LINEBIRD_NONBLOCKING;

    // The line's frame: 1024 samples, or 2048 above 60 kHz, so that a frame lasts about as long at
    // 88.2 and 96 kHz as at 44.1 and 48.
    static constexpr std::array<int, 2> kFrameSizes{1024, 2048};
    static int frameSizeAt(double sampleRate) noexcept { return kFrameSizes[sampleRate > 60000.0 ? 1 : 0]; }

    // How late the output is against the input, in samples: one frame of the modelled line, or the
    // real codec's path, and the second codec's path after it.
    int latency() const noexcept { return latencyFor(codecInUse, networkInUse, bridgeInUse); }
    // The latency the line will have once these settings play, at the prepared rate.
    int latencyFor(const LineSettings& settings) const noexcept
    {
        return latencyFor(codecPath.playable(codecOf(settings)), networkOf(settings),
                          bridgePath.playable(bridgeOf(settings)));
    }
    int frameHop() const noexcept { return frameSize / 2; }

    // For offline renders only: hears the status of every frame on the processing thread.
    void setFrameStatusListener(FrameEngine::StatusListener* listener) noexcept
    {
        frames.setStatusListener(listener);
    }

    // The real codecs are made when first asked for: by prepare, for settings that name one, or
    // here, for a real codec chosen later. Until then a real codec plays as the modelled one.
    // prepareRealCodecs loads their module and makes them, false when it cannot be loaded; not on
    // the audio thread, and never beside prepare, though the audio thread may play meanwhile.
    bool awaitsRealCodecs(const LineSettings& settings) const noexcept
    {
        return asksRealCodec(settings) && !realCodecsReady();
    }
    bool prepareRealCodecs() { return codecPath.prepareCodecs() && bridgePath.prepareCodecs(); }
    bool realCodecsReady() const noexcept { return codecPath.codecsReady() && bridgePath.codecsReady(); }

    // Whether a real codec plays, how its packets went since prepare, and where each is heard.
    bool playsRealCodec() const noexcept { return codecPath.isActive(); }
    const CodecPath::Counts& codecPackets() const noexcept { return codecPath.counts(); }
    CodecPath::Slots packetSlots() const noexcept { return codecPath.slots(); }
    // Whether the packets went through the playout buffer, which moves them from their slots.
    bool buffersPackets() const noexcept { return codecPath.isBuffering(); }
    // How far behind the voice its packets' path plays: a second codec comes after it.
    int packetPathLatency() const noexcept { return codecPath.latency(); }
    // For offline renders and tests: hears every packet on the processing thread.
    void setPacketListener(CodecPath::PacketListener* listener) noexcept
    {
        codecPath.setPacketListener(listener);
    }

    // The second codec a call crosses to, as a network's transcoder decodes the first codec's voice
    // and encodes it again: whether one plays, and its own packets, counted and heard likewise. The
    // status and packets above stay the first codec's, whose link loses and damages them.
    bool playsSecondCodec() const noexcept { return bridgePath.isActive(); }
    const CodecPath::Counts& secondCodecPackets() const noexcept { return bridgePath.counts(); }
    void setSecondPacketListener(CodecPath::PacketListener* listener) noexcept
    {
        bridgePath.setPacketListener(listener);
    }

    ReadOuts readOuts;

private:
    // Everything the chain reads for one block, taken once before the first sample. Controls are
    // shares of 0 to 1; the gate's is scaled by the line's gate range, and the speaker's blended up
    // from the line's own floor to 1. outputGain is the output control turned from dB into a gain.
    struct BlockSettings
    {
        const LineProfile* profile;
        const LineTraits* traits;
        bool bypassOn;
        float quality, dropouts, leveler, gate, speaker, noise;
        bool alwaysNoise;
        float mix, outputGain;
        Transport transport;
    };

    static int profileIndexOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING;
    static CodecChoice codecOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING;
    static CodecPath::Network networkOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING;
    static CodecChoice bridgeOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING;
    static bool asksRealCodec(const LineSettings& settings) noexcept
    {
        return codecOf(settings) != CodecChoice::modelled || bridgeOf(settings) != CodecChoice::modelled;
    }
    // The second codec's path adds its latency to the first's, nothing when it idles.
    int latencyFor(CodecChoice codec, const CodecPath::Network& network, CodecChoice bridge) const noexcept
    {
        return (codec == CodecChoice::modelled ? frameSize : codecPath.latencyOf(codec, network)) +
               bridgePath.latencyOf(bridge, {});
    }
    void selectCodec(const LineSettings& settings, float quality) noexcept LINEBIRD_NONBLOCKING;
    bool sendRunThroughFrames(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING;
    bool sendRunThroughCodec(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING;
    void setupFilters(int index) noexcept LINEBIRD_NONBLOCKING;
    BlockSettings takeSnapshot(int index, const LineSettings& settings, bool bypassed,
                               Transport transport) const noexcept LINEBIRD_NONBLOCKING;
    void followTransport(const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void prepareStagesForBlock(const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void takeInput(float* left, float* right, float* line, int count) noexcept LINEBIRD_NONBLOCKING;
    template <NoiseKind kind> bool sendVoice(float* line, int count) noexcept LINEBIRD_NONBLOCKING;
    bool sendVoice(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING;
    void sendThroughBand(float* line, int count) noexcept LINEBIRD_NONBLOCKING;
    bool sendChunk(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING;
    template <bool withRoom, bool withEchoes>
    float receiveChunk(float* line, int count, float outputGain) noexcept LINEBIRD_NONBLOCKING;
    float receiveChunk(float* line, int count, const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void mixOut(float* left, float* right, const float* wet, int count,
                const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void publishReadOuts(const BlockSettings& block, bool anyOpen, int samples) noexcept LINEBIRD_NONBLOCKING;

    double sampleRate = 48000.0;
    int currentProfile = -1;
    int frameSize = 1024;

    LineRandom random;

    Leveler leveler;
    Gate gate;
    LineNoise noise;
    BandFilters band;
    Converter converter;
    FrameEngine frames;
    CodecPath codecPath;
    CodecChoice codecInUse = CodecChoice::modelled;
    CodecPath::Network networkInUse;
    // The core's side of a call that crosses networks, a landline's or another network's codec
    // after the transcoder. Its link stays good: the first codec's link, the caller's radio or
    // internet access, is where a call loses packets (and where they come late), so dropouts act
    // there alone.
    CodecPath bridgePath;
    CodecChoice bridgeInUse = CodecChoice::modelled;
    Speaker speaker;
    Room room;
    PostFilters post;
    Echoes echoes;
    DryDelay dry;

    // A divisor of the meter's 512-sample segment, so long blocks meter in whole segments.
    static constexpr int kChunk = 256;
    static_assert(PeakHold::kSegmentSamples % kChunk == 0);
    std::array<float, kChunk> chunk{};

    PeakHold peakHold;
    double callTime = 0.0;
    bool wasPlaying = false;

    JUCE_DECLARE_NON_COPYABLE(Chain)
};
} // namespace linebird

#pragma once

#include "render/run/FrameStatus.h"
#include "render/run/Settings.h"

#include "line/Chain.h"
#include "line/codecs/CallQuality.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace linebird::render
{
// Everything that decides what a render sounds like, apart from the audio itself.
struct LineSetup
{
    juce::MemoryBlock presetState;          // the plug-in's own state blob, applied first; may be empty
    std::vector<ParameterSetting> settings; // then these, in order
    juce::int64 seed = linebird::kDefaultSeed;
    int blockSize = kDefaultBlockSize;
    bool keepTail = false;
};

// The preset's state, then the settings in order, as a render and a saved preset take them.
void applySettings(linebird::LineSettings& line, const juce::MemoryBlock& presetState,
                   const std::vector<ParameterSetting>& settings);

// One setting, as a host sets the plug-in's parameter.
void applySetting(linebird::LineSettings& line, const ParameterSetting& setting);

// The tail a render keeps with keepTail, in samples at `sampleRate`.
int tailSamples(const LineSetup& setup, double sampleRate) noexcept;

// A line set up and prepared for the rate, with the settings it plays.
struct Line
{
    std::unique_ptr<linebird::Chain> chain;
    linebird::LineSettings settings;
};
Line makeLine(const LineSetup& setup, double sampleRate);
void freeLine(Line line);

// Where a render reads its input: the next block into the start of `buffer`, short only at the end.
class BlockSource
{
public:
    virtual ~BlockSource() = default;
    virtual std::optional<int> read(juce::AudioBuffer<float>& buffer, juce::String& error) = 0;
    // The length the source expects to give, where it knows it; the progress bar's measure.
    virtual std::optional<juce::int64> claimedLength() const noexcept = 0;
};

class BlockSink
{
public:
    virtual ~BlockSink() = default;
    // False when the audio could not be written, with the reason in `error`.
    virtual bool write(const juce::AudioBuffer<float>& buffer, int start, int count, juce::String& error) = 0;
};

// How a real codec's packets went through a render; none for the modelled codec.
using CodecFrames = std::optional<linebird::CodecPath::Counts>;

// What the far end of a real codec's call met, and the E-model's estimate of the call from it.
struct CallReport
{
    double lossRate = 0.0;      // the share of packets the decoder filled in: lost, late or bad
    double meanBurst = 0.0;     // packets in a run of those, on average; 0 when there was none
    double burstRatio = 1.0;    // G.107's BurstR of that loss
    double oneWayDelayMs = 0.0; // the line's latency
    linebird::CallQuality quality;
    // The codec a call that crosses networks passes after the first, and the mode it played;
    // modelled when the call crossed to none.
    linebird::CodecChoice secondCodec = linebird::CodecChoice::modelled;
    int secondMode = 0;
};
CallReport callReportOf(const linebird::CodecPath::Counts& counts, const linebird::LineSettings& settings,
                        double latencyMs) noexcept;

// The call record's numbers by the names the manifest and Python give them, and the scale its
// rating is on ("G.107" to 100 for narrow band, "G.107.1" to 129 for wide band).
struct CallField
{
    const char* name;
    double value;
};
std::array<CallField, 6> callFields(const CallReport& call) noexcept;
constexpr const char* kRatingScaleField = "R scale";
const char* ratingScaleOf(const CallReport& call) noexcept;

// The call record's texts by the names the manifest and Python give them: the R scale, and on a
// call that crosses to a second codec, that codec's name and mode ("G.711", "64k").
struct CallText
{
    const char* name;
    const char* text;
};
constexpr std::array<const char*, 3> kCallTextFields{kRatingScaleField, "second codec", "second mode"};
std::vector<CallText> callTexts(const CallReport& call);

struct LineRun
{
    juce::int64 inputLength = 0;
    std::vector<FrameStatus> frames; // with a real codec, a row for each packet
    std::vector<PacketRow> packets;  // a real codec's packets, row for row; none for the modelled codec
    juce::var parameters; // every parameter's value as the line played it: a number, or a choice's text
    CodecFrames codecFrames;
    std::optional<CallReport> call; // with a real codec
};

// Streams the source through a line in host-sized blocks. The input's end is where the source
// stops, not what it claimed: until then every block is whole, and afterwards silence carries the
// line's latency (and the tail, when kept) out. The sink receives the output lined up with the
// input sample for sample. Nothing when reading or writing failed, with the reason in `error`.
std::optional<LineRun> renderSource(const LineSetup& setup, BlockSource& source, BlockSink& sink,
                                    int channels, double sampleRate, std::atomic<float>& progress,
                                    juce::String& error);

// A whole buffer through the line, exactly as a file of the same audio renders; nothing when the
// renders were abandoned on the way. Throws std::runtime_error with the reason when the line cannot
// play the settings: a real codec whose module cannot be loaded.
struct RenderedBuffer
{
    juce::AudioBuffer<float> audio;
    std::vector<FrameStatus> frames;
    std::vector<PacketRow> packets;
    std::optional<CallReport> call;
};

std::optional<RenderedBuffer> renderBuffer(const juce::AudioBuffer<float>& input, double sampleRate,
                                           const LineSetup& setup);
} // namespace linebird::render

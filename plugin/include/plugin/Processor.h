#pragma once

#include "line/BandFilters.h"
#include "line/Converter.h"
#include "line/DryDelay.h"
#include "line/Echoes.h"
#include "line/FrameEngine.h"
#include "line/Gate.h"
#include "line/Leveler.h"
#include "line/LineNoise.h"
#include "line/LineProfile.h"
#include "line/LineRandom.h"
#include "line/LineTraits.h"
#include "line/Nonblocking.h"
#include "line/PeakHold.h"
#include "line/PostFilters.h"
#include "line/Room.h"
#include "line/Speaker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

class LinebirdProcessor : public juce::AudioProcessor
{
public:
    static constexpr juce::int64 kDefaultSeed = 1234;
    // How long the far end's room and echoes ring on after the voice stops.
    static constexpr double kTailSeconds = 0.1;

    // The plug-in always starts its random sequence from the default seed, so every instance
    // sounds the same; offline renders may choose another dropout and noise sequence.
    explicit LinebirdProcessor(juce::int64 seed = kDefaultSeed);

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    static const LineProfile& profile(int index) noexcept LINEBIRD_NONBLOCKING
    {
        return lineprofile::at(index);
    }
    static const LineTraits& traits(int index) noexcept LINEBIRD_NONBLOCKING
    {
        return lineprofile::traitsAt(index);
    }

    const juce::String getName() const override { return "VX Linebird"; }

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer,
                      juce::MidiBuffer& midiMessages) noexcept LINEBIRD_NONBLOCKING override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer,
                              juce::MidiBuffer& midiMessages) noexcept LINEBIRD_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return kTailSeconds; }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The tree a state blob loads as, through the same guards as setStateInformation; an invalid
    // tree for a state that loading ignores. Lets a tool check a preset before using it.
    juce::ValueTree readState(const void* data, int sizeInBytes) const;

    juce::AudioProcessorValueTreeState apvts;

    // Read by the editor; written only by the audio thread.
    std::atomic<float> outputLevelDb{PeakHold::kFloorDb};
    std::atomic<int> lineStatus{0};
    std::atomic<double> callSeconds{0.0};
    // True while the host's own bypass, not the bypass parameter, has the line bypassed.
    std::atomic<bool> hostBypassed{false};

    // For offline renders only: hears the status of every frame on the processing thread.
    void setFrameStatusListener(FrameEngine::StatusListener* listener) noexcept
    {
        frames.setStatusListener(listener);
    }
    int getFrameHop() const noexcept { return frameSize / 2; }

private:
    // A parameter's value as the chain reads it. A host or a typed text can store a non-finite
    // value, which would leave the filters and envelopes it reaches putting out NaN for good: such a
    // value reads as the parameter's default.
    struct CachedParameter
    {
        std::atomic<float>* value;
        float defaultValue;

        float load() const noexcept LINEBIRD_NONBLOCKING
        {
            const auto v = value->load();
            return std::isfinite(v) ? v : defaultValue;
        }
    };

    struct RawParameters
    {
        CachedParameter bypass, type, quality, dropouts, gate, leveler, speaker, noise, noisemode, mix,
            output;
    };

    // Everything the chain reads for one block, taken once before the first sample. The short names
    // are controls as shares of 0 to 1: q quality, dr dropouts, lv leveler, nz noise, mx mix; g the
    // gate control times the line's gate range; spk the speaker control, blended up from the line's
    // own floor (speakerBase) to 1. outGain is the output control turned from dB into a gain.
    struct BlockSettings
    {
        const LineProfile* profile;
        const LineTraits* traits;
        bool bypassOn;
        float q, dr, lv, g, spk, nz;
        bool alwaysNoise;
        float mx, outGain;
        bool hasTransport, playing;
    };

    RawParameters cacheParameters();
    void keepValuesMissingFrom(juce::ValueTree& loaded) const;
    void readNotANumberAsZero(juce::ValueTree& loaded) const;
    void saveNonFiniteAsDefault(juce::ValueTree& saved) const;
    int roundedProfileIndex() const noexcept LINEBIRD_NONBLOCKING;
    void setupFilters(int index) noexcept LINEBIRD_NONBLOCKING;
    void process(juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept LINEBIRD_NONBLOCKING;
    BlockSettings takeSnapshot(int index, bool hostBypass) const noexcept LINEBIRD_NONBLOCKING;
    void followTransport(BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void prepareStagesForBlock(const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void takeInput(float* left, float* right, float* line, int count) noexcept LINEBIRD_NONBLOCKING;
    template <NoiseKind kind> bool sendVoice(float* line, int count) noexcept LINEBIRD_NONBLOCKING;
    bool sendVoice(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING;
    void sendThroughBand(float* line, int count) noexcept LINEBIRD_NONBLOCKING;
    bool sendChunk(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING;
    template <bool withRoom, bool withEchoes>
    float receiveChunk(float* line, int count, float outGain) noexcept LINEBIRD_NONBLOCKING;
    float receiveChunk(float* line, int count, const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void mixOut(float* left, float* right, const float* wet, int count,
                const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING;
    void publishReadOuts(const BlockSettings& block, bool anyOpen, int samples) noexcept LINEBIRD_NONBLOCKING;

    RawParameters params;
    juce::RangedAudioParameter* const bypassParameter;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinebirdProcessor)
};

#pragma once

#include "line/Chain.h"
#include "line/LineProfile.h"
#include "line/Nonblocking.h"
#include "line/state/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace linebird::plugin
{
class LinebirdProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    static constexpr juce::int64 kDefaultSeed = linebird::kDefaultSeed;
    static constexpr double kTailSeconds = linebird::kTailSeconds;

    // The plug-in always starts its random sequence from the default seed, so every instance
    // sounds the same; offline renders may choose another dropout and noise sequence.
    explicit LinebirdProcessor(juce::int64 seed = kDefaultSeed);
    ~LinebirdProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    static const linebird::LineProfile& profile(int index) noexcept LINEBIRD_NONBLOCKING
    {
        return linebird::lineprofile::at(index);
    }
    static const linebird::LineTraits& traits(int index) noexcept LINEBIRD_NONBLOCKING
    {
        return linebird::lineprofile::at(index).traits;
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

    // The Standalone app offers the factory presets as its programs; hosts find them in each format's
    // own preset files (a program list would be a second copy of them there) and see one program.
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The tree a state loads as, in any form it is kept in (storedstate::loadableXml), through the
    // same guards as setStateInformation; an invalid tree for a state that loading ignores. Lets a
    // tool check a preset before using it.
    juce::ValueTree readState(const void* data, int sizeInBytes) const;

    juce::AudioProcessorValueTreeState apvts;

    // A parameter's value as the line plays it.
    float parameterValue(linebird::Param param) const noexcept LINEBIRD_NONBLOCKING
    {
        return params[static_cast<size_t>(param)].load();
    }

private:
    linebird::Chain chain;

public:
    // Read by the editor; written only by the audio thread.
    std::atomic<float>& outputLevelDb = chain.readOuts.outputLevelDb;
    std::atomic<int>& lineStatus = chain.readOuts.lineStatus;
    std::atomic<double>& callSeconds = chain.readOuts.callSeconds;
    std::atomic<float>& bufferDelayMs = chain.readOuts.bufferDelayMs;
    // True while the host's own bypass, not the bypass parameter, has the line bypassed.
    std::atomic<bool> hostBypassed{false};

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

    std::array<CachedParameter, linebird::kParameterCount> cacheParameters();
    void keepValuesMissingFrom(juce::ValueTree& loaded) const;
    void readNotANumberAsZero(juce::ValueTree& loaded) const;
    void saveNonFiniteAsDefault(juce::ValueTree& saved) const;
    linebird::LineSettings settingsForBlock() const noexcept LINEBIRD_NONBLOCKING;
    linebird::Transport transport() noexcept LINEBIRD_NONBLOCKING;
    void process(juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept LINEBIRD_NONBLOCKING;
    void timerCallback() override;

    // The real codecs are made the first time the codec parameter names one: by prepareToPlay for
    // a state that does, or, for a codec chosen while the line plays, on a thread of their own, so
    // neither the audio thread nor the host's message loop waits on their loading. Until then the
    // modelled codec plays.
    class RealCodecMaker final : public juce::Thread
    {
    public:
        explicit RealCodecMaker(LinebirdProcessor& owner)
            : juce::Thread("VX Linebird codecs"), processor(owner)
        {
        }
        ~RealCodecMaker() override { stopThread(kStopMilliseconds); }

    private:
        static constexpr int kLooksPerSecond = 20, kStopMilliseconds = 5000;
        void run() override;
        LinebirdProcessor& processor;
    };
    // Makes them if the parameter asks for them; true once that has been tried.
    bool makeRealCodecsIfAsked();

    int currentProgram = 0;

    static constexpr int kLatencyChecksPerSecond = 10;
    std::atomic<bool> prepared{false};
    // Held while the chain is prepared or its real codecs are made, which must not overlap.
    std::mutex preparing;

    std::array<CachedParameter, linebird::kParameterCount> params;
    juce::RangedAudioParameter* const bypassParameter;
    RealCodecMaker realCodecMaker{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinebirdProcessor)
};
} // namespace linebird::plugin

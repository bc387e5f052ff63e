/*
 * Runs test signals through a processor offline, block by block, and hands back what comes out. A
 * test builds a Host, sets parameters, calls prepare, and then run or runChannels; neither of
 * these prepares the processor itself. The processor lives as long as the Host, so its state
 * carries over from one run to the next. The block hook and the bypass flag are looked at afresh
 * for each block, so a test can change settings in the middle of a signal.
 */
#pragma once

#include "helpers/Parameters.h"
#include "plugin/Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace testing
{
// A processor driven the way a host drives it: prepared, then fed in blocks.
struct Host
{
    explicit Host(double rate = 48000.0, int channels = 2) : sampleRate(rate), numChannels(channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        // Input and output get the same layout. The processor already exists here, because its
        // member initialiser runs before this body.
        processor->setBusesLayout({{set}, {set}});
    }

    void set(const juce::String& id, float value) { setPlain(processor->apvts, id, value); }

    // The line type, named by its profile: setType(lineprofile::walkie).
    void setType(int profile) { set("type", static_cast<float>(profile)); }

    // Use a block size at least as large as the one later given to run, since the processor is
    // told to expect no more than this.
    void prepare(int blockSize = 512)
    {
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }

    // Runs the same signal into every channel and returns channel 0 (and the rest in `all`).
    std::vector<float> run(const std::vector<float>& input, int blockSize = 512)
    {
        std::vector<std::vector<float>> in(static_cast<size_t>(numChannels), input);
        return runChannels(in, blockSize)[0];
    }

    // The channel count comes from the input, not from numChannels, so the two should agree. The
    // first channel sets the length, and the others must be at least as long.
    std::vector<std::vector<float>> runChannels(const std::vector<std::vector<float>>& input,
                                                int blockSize = 512)
    {
        const auto total = static_cast<int>(input[0].size());
        const auto channels = static_cast<int>(input.size());
        std::vector<std::vector<float>> out(input);
        juce::AudioBuffer<float> buffer(channels, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockSize)
        {
            // The last block may be short: 1100 samples in blocks of 512 go through as 512, 512
            // and 76.
            const auto n = std::min(blockSize, total - start);
            // Resized so the processor sees exactly n samples; the last argument keeps the memory
            // already allocated.
            buffer.setSize(channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom(ch, 0, input[static_cast<size_t>(ch)].data() + start, n);
            // Called with the block's first sample index, before the bypass flag is read, so the
            // hook can switch bypass for this very block.
            if (beforeBlock)
                beforeBlock(start);
            if (hostBypass)
                processor->processBlockBypassed(buffer, midi);
            else
                processor->processBlock(buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                std::copy(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n,
                          out[static_cast<size_t>(ch)].begin() + start);
        }
        return out;
    }

    double sampleRate;
    int numChannels;
    std::function<void(int)> beforeBlock;
    bool hostBypass = false;
    std::unique_ptr<linebird::plugin::LinebirdProcessor> processor =
        std::make_unique<linebird::plugin::LinebirdProcessor>();
};

// Settings under which the line is linear and quiet: no noise, gate, leveler or dropouts.
inline void makeLineClean(Host& host)
{
    host.set("noise", 0.0f);
    host.set("gate", 0.0f);
    host.set("leveler", 0.0f);
    host.set("dropouts", 0.0f);
    // Parameters not set here, the line type among them, keep their values.
    host.set("speaker", 0.0f);
}
} // namespace testing

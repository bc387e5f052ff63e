#pragma once

#include "product/Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace testing
{
inline std::vector<float> sine(double frequency, double sampleRate, int samples, float amplitude = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<size_t>(i)] =
            amplitude *
            static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return out;
}

inline std::vector<float> whiteNoise(int samples, float amplitude, int seed = 7)
{
    juce::Random random(seed);
    std::vector<float> out(static_cast<size_t>(samples));
    for (auto& s : out)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return out;
}

// A voice-like test signal: a 140 Hz pulse train through two formant resonators, with syllables
// switching on and off four times a second so gates and noise envelopes move.
inline std::vector<float> speechLike(double sampleRate, int samples, float amplitude = 0.3f)
{
    std::vector<float> out(static_cast<size_t>(samples));
    const auto fs = static_cast<float>(sampleRate);
    auto resonator = [fs](float f, float r)
    {
        const auto w = juce::MathConstants<float>::twoPi * f / fs;
        return std::array<float, 2>{2.0f * r * std::cos(w), -r * r};
    };
    const auto f1 = resonator(700.0f, 0.995f), f2 = resonator(1700.0f, 0.99f);
    float a1 = 0, a2 = 0, b1 = 0, b2 = 0, phase = 0;
    for (int i = 0; i < samples; ++i)
    {
        phase += 140.0f / fs;
        const bool pulse = phase >= 1.0f;
        if (pulse)
            phase -= 1.0f;
        const bool voiced = std::fmod(static_cast<float>(i) / fs, 0.25f) < 0.17f;
        const auto excitation = pulse && voiced ? 1.0f : 0.0f;
        const auto a = excitation + f1[0] * a1 + f1[1] * a2;
        a2 = a1;
        a1 = a;
        const auto b = a + f2[0] * b1 + f2[1] * b2;
        b2 = b1;
        b1 = b;
        out[static_cast<size_t>(i)] = b;
    }
    float peak = 0.0f;
    for (auto s : out)
        peak = std::max(peak, std::abs(s));
    for (auto& s : out)
        s *= amplitude / peak;
    return out;
}

inline double rms(const float* data, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(data[i]) * data[i];
    return std::sqrt(sum / std::max(1, n));
}

inline double rmsDb(const std::vector<float>& v, int from = 0)
{
    return 20.0 * std::log10(rms(v.data() + from, static_cast<int>(v.size()) - from) + 1e-30);
}

// A processor driven the way a host drives it: prepared, then fed in blocks.
struct Host
{
    explicit Host(double rate = 48000.0, int channels = 2) : sampleRate(rate), numChannels(channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor->setBusesLayout({{set}, {set}});
    }

    void set(const juce::String& id, float value)
    {
        auto* param = processor->apvts.getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(value));
    }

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
            const auto n = std::min(blockSize, total - start);
            buffer.setSize(channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom(ch, 0, input[static_cast<size_t>(ch)].data() + start, n);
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
    std::unique_ptr<LinebirdProcessor> processor = std::make_unique<LinebirdProcessor>();
};

// A host transport that the test starts and stops.
struct Transport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(120.0);
        return info;
    }

    bool playing = true;
};

// Settings under which the line is linear and quiet: no noise, gate, leveler or dropouts.
inline void makeLineClean(Host& host)
{
    host.set("noise", 0.0f);
    host.set("gate", 0.0f);
    host.set("leveler", 0.0f);
    host.set("dropouts", 0.0f);
    host.set("speaker", 0.0f);
}
} // namespace testing

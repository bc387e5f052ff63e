// Speed of the line on one core: every profile on 60 s of speech-like stereo audio in 512-sample
// blocks, at 48 and 96 kHz, against the yardstick of its bare filters, with the frame engine's and
// the codec's shares measured on their own. Run the Release build: build/bench/linebird_bench
// [seconds [type]]

#include "line/Chain.h"
#include "line/LineProfile.h"
#include "line/stages/ModelledCodec.h"
#include "shared/TestAudio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using namespace linebird;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Settings
{
    int type;
    double rate;
};

LineSettings typicalSettings(int type)
{
    auto settings = LineSettings::defaults();
    settings.set(declarationOf(Param::type), static_cast<float>(type));
    settings.set(declarationOf(Param::dropouts), 30.0f);
    settings.set(declarationOf(Param::noise), 40.0f);
    return settings;
}

double wholeChainSeconds(const Settings& s, const std::vector<float>& voice, int blockSize)
{
    Chain chain;
    const auto settings = typicalSettings(s.type);
    chain.prepare(s.rate, settings);
    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto process = [&]
    { chain.process(buffer.getWritePointer(0), buffer.getWritePointer(1), blockSize, settings, false, {}); };
    const auto total = static_cast<int>(voice.size());

    // Touch every buffer once before the clock starts.
    buffer.clear();
    process();

    const auto start = Clock::now();
    for (int at = 0; at + blockSize <= total; at += blockSize)
    {
        buffer.copyFrom(0, 0, voice.data() + at, blockSize);
        buffer.copyFrom(1, 0, voice.data() + at, blockSize);
        process();
    }
    return secondsSince(start);
}

double frameEngineSeconds(const Settings& s, const std::vector<float>& voice)
{
    FrameEngine engine;
    engine.prepare(s.rate > 60000.0 ? 2048 : 1024);
    engine.setBlock(lineprofile::at(s.type), 0.6f, 0.3f, s.rate);
    juce::Random random(1234);
    std::atomic<int> status{0};
    float sink = 0.0f;
    const auto start = Clock::now();
    for (auto x : voice)
        sink += engine.process(x, random, status);
    const auto elapsed = secondsSince(start);
    if (!std::isfinite(sink))
        std::puts("non-finite output");
    return elapsed;
}

double codecSeconds(const Settings& s, const std::vector<float>& voice)
{
    const auto frameSize = s.rate > 60000.0 ? 2048 : 1024;
    if (lineprofile::at(s.type).codecAmount <= 0.0f)
        return 0.0;
    ModelledCodec codec;
    codec.prepare(frameSize);
    codec.setBlock(lineprofile::at(s.type), 0.6f, frameSize, s.rate);
    juce::dsp::FFT fft(frameSize == 1024 ? 10 : 11);
    std::vector<float> work(static_cast<size_t>(2 * frameSize));
    const auto hop = frameSize / 2;
    double elapsed = 0.0;
    for (size_t at = 0; at + static_cast<size_t>(frameSize) <= voice.size(); at += static_cast<size_t>(hop))
    {
        std::copy(voice.begin() + static_cast<long>(at), voice.begin() + static_cast<long>(at) + frameSize,
                  work.begin());
        std::fill(work.begin() + frameSize, work.end(), 0.0f);
        fft.performRealOnlyForwardTransform(work.data());
        const auto start = Clock::now();
        codec.keepStrongestBins(work.data());
        elapsed += secondsSince(start);
    }
    return elapsed;
}
// The machine's own speed for the chain's unavoidable core: eleven second-order sections and one
// tanhf per sample. Figures from different machines compare through this yardstick, not through
// their raw nanoseconds.
double yardstickSeconds(const std::vector<float>& voice)
{
    std::array<Biquad, 11> sections;
    for (auto& section : sections)
        section.setLowPass(48000.0f, 3400.0f, 0.707f);
    float sink = 0.0f;
    const auto start = Clock::now();
    for (auto x : voice)
    {
        for (auto& section : sections)
            x = section.process(x);
        sink += std::tanh(3.0f * x);
    }
    const auto elapsed = secondsSince(start);
    if (!std::isfinite(sink))
        std::puts("non-finite output");
    return elapsed;
}

// A busy machine slows some runs and never speeds one up, and a virtual machine's speed drifts from
// one second to the next. So the yardstick runs right beside every run of the line, the ratio is
// the median of the pairs' ratios, and the figures in nanoseconds are the fastest runs.
struct Timing
{
    double yardstick = 1.0e9, chain = 1.0e9, ratio = 0.0;
};

Timing timeSideBySide(const Settings& s, const std::vector<float>& voice, int rounds)
{
    Timing best;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round)
    {
        const auto yardstick = yardstickSeconds(voice);
        const auto chain = wholeChainSeconds(s, voice, 512);
        best.yardstick = std::min(best.yardstick, yardstick);
        best.chain = std::min(best.chain, chain);
        ratios.push_back(chain / yardstick);
    }
    std::nth_element(ratios.begin(), ratios.begin() + rounds / 2, ratios.end());
    best.ratio = ratios[static_cast<size_t>(rounds / 2)];
    return best;
}

int profileToRun(int argc, char* argv[])
{
    if (argc <= 2)
        return -1;
    for (int type = 0; type < lineprofile::count; ++type)
        if (juce::String(argv[2]).equalsIgnoreCase(lineprofile::at(type).choice))
            return type;
    return -1;
}
} // namespace

// usage: linebird_bench [SECONDS [TYPE]]   (TYPE: one line type, by its choice, e.g. Vintage)
int main(int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const auto onlyType = profileToRun(argc, argv);
    constexpr int kRounds = 9;
    std::printf("ns per sample, the fastest of %d runs of %.0f s each; the yardstick (11 sections + "
                "tanhf) runs beside each run of the line, and the ratio is the median of the pairs'\n",
                kRounds, seconds);
    std::printf("%-13s %6s %10s %10s %8s %10s %10s %10s\n", "profile", "kHz", "yardstick", "line", "ratio",
                "x realtime", "frames", "codec");
    for (const auto rate : {48000.0, 96000.0})
    {
        const auto voice = testaudio::speechLike(rate, static_cast<int>(seconds * rate));
        const auto frames = static_cast<double>(voice.size());
        const auto ns = [frames](double elapsed) { return 1.0e9 * elapsed / frames; };
        for (int type = 0; type < lineprofile::count; ++type)
        {
            if (onlyType >= 0 && type != onlyType)
                continue;
            const Settings s{type, rate};
            const auto timing = timeSideBySide(s, voice, kRounds);
            std::printf("%-13s %6.0f %10.1f %10.1f %8.2f %10.0f %10.1f %10.1f\n", lineprofile::at(type).name,
                        rate / 1000.0, ns(timing.yardstick), ns(timing.chain), timing.ratio,
                        seconds / timing.chain, ns(frameEngineSeconds(s, voice)), ns(codecSeconds(s, voice)));
        }
    }
    return 0;
}

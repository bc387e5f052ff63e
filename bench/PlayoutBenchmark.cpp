// What a jumpy network costs the line, on one core: the line at 48 kHz with a packet codec alone,
// beside the same line with 40 ms of jitter (the playout buffer and its stretching at work) and
// beside it again with 50 ppm of clock drift and in-band recovery on top, each the fastest of
// several rounds taken in turn. The buffer's delay range and the net stretch show the time scaler
// really ran. Run the Release build: build/bench/linebird_playout_bench [seconds]

#include "line/Chain.h"
#include "line/codecs/CodecModule.h"
#include "line/codecs/VoiceCodec.h"
#include "shared/TestAudio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using namespace linebird;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Network
{
    const char* name;
    float jitterMs, driftPpm;
    bool fec;
};

constexpr Network kNetworks[] = {
    {"codec alone", 0.0f, 0.0f, false},
    {"jitter 40", 40.0f, 0.0f, false},
    {"+drift+FEC", 40.0f, 50.0f, true},
};
constexpr int kNetworkCount = static_cast<int>(std::size(kNetworks));

// One run: its time, and what the buffer did, so a run whose buffer sat still shows as such.
struct Run
{
    double seconds = 1.0e30;
    float lowestDelayMs = 1.0e9f, highestDelayMs = -1.0f;
    double stretchedMs = 0.0;
    juce::int64 concealed = 0;
};

LineSettings settingsFor(CodecChoice codec, const Network& network)
{
    auto settings = LineSettings::defaults();
    settings.set(declarationOf(Param::codec), static_cast<float>(codec));
    settings.set(declarationOf(Param::jitter), network.jitterMs);
    settings.set(declarationOf(Param::drift), network.driftPpm);
    settings.set(declarationOf(Param::fec), network.fec ? 1.0f : 0.0f);
    return settings;
}

// The delay is read after every block, as the editor would read it, outside the clocked time.
Run lineRun(CodecChoice codec, const Network& network, const std::vector<float>& voice)
{
    const auto settings = settingsFor(codec, network);
    Chain chain;
    chain.prepare(kRate, settings);
    juce::AudioBuffer<float> buffer(2, kBlock);
    Run run;
    double clocked = 0.0;
    for (size_t at = 0; at + kBlock <= voice.size(); at += kBlock)
    {
        buffer.copyFrom(0, 0, voice.data() + at, kBlock);
        buffer.copyFrom(1, 0, voice.data() + at, kBlock);
        const auto start = Clock::now();
        chain.process(buffer.getWritePointer(0), buffer.getWritePointer(1), kBlock, settings, false, {});
        clocked += std::chrono::duration<double>(Clock::now() - start).count();
        if (const auto delay = chain.readOuts.bufferDelayMs.load(); delay >= 0.0f)
        {
            run.lowestDelayMs = std::min(run.lowestDelayMs, delay);
            run.highestDelayMs = std::max(run.highestDelayMs, delay);
        }
    }
    run.seconds = clocked;
    run.stretchedMs = 1000.0 * chain.codecPackets().stretched / kRate;
    run.concealed = chain.codecPackets().concealed;
    return run;
}
} // namespace

// usage: linebird_playout_bench [SECONDS]
int main(int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (!codecmodule::load())
    {
        std::fprintf(stderr, "%s\n", codecmodule::problem().c_str());
        return 1;
    }
    constexpr int kRounds = 5;
    constexpr CodecChoice kCodecs[] = {CodecChoice::g711, CodecChoice::opus};
    const auto voice = testaudio::speechLike(kRate, static_cast<int>(seconds * kRate));
    const auto ns = [&voice](double elapsed) { return 1.0e9 * elapsed / static_cast<double>(voice.size()); };

    Run best[std::size(kCodecs)][kNetworkCount];
    for (int round = 0; round < kRounds; ++round)
        for (size_t c = 0; c < std::size(kCodecs); ++c)
            for (int n = 0; n < kNetworkCount; ++n)
                if (const auto run = lineRun(kCodecs[c], kNetworks[n], voice);
                    run.seconds < best[c][n].seconds)
                    best[c][n] = run;

    std::printf("ns per 48-kHz sample, the fastest of %d rounds over %.0f s of voice, %d-sample blocks\n",
                kRounds, seconds, kBlock);
    std::printf("%-8s %-12s %8s %7s %7s %17s %12s %10s\n", "codec", "network", "line", "ratio", "within",
                "buffer delay ms", "stretch ms", "concealed");
    for (size_t c = 0; c < std::size(kCodecs); ++c)
        for (int n = 0; n < kNetworkCount; ++n)
        {
            const auto& run = best[c][n];
            const auto ratio = run.seconds / best[c][0].seconds;
            const bool buffered = run.highestDelayMs >= 0.0f;
            std::printf("%-8s %-12s %8.1f %7.2f %7s ", traitsOf(kCodecs[c]).choice, kNetworks[n].name,
                        ns(run.seconds), ratio,
                        n == 0         ? ""
                        : ratio <= 1.3 ? "yes"
                                       : "no");
            if (buffered)
                std::printf("%8.1f - %6.1f %12.1f %10lld\n", static_cast<double>(run.lowestDelayMs),
                            static_cast<double>(run.highestDelayMs), run.stretchedMs,
                            static_cast<long long>(run.concealed));
            else
                std::printf("%17s %12s %10lld\n", "none", "", static_cast<long long>(run.concealed));
        }
    return 0;
}

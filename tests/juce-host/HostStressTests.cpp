// The built VST3 and LV2 under what real hosts do to a plug-in: every sample rate and block size a
// host may choose, a new rate mid-stream, every parameter moved at every block, and input that
// jumps between silence, full-scale squares, DC and bursts of NaN and infinity.

#include "HostedPlugins.h"
#include "helpers/AudioThreadCounters.h"
#include "helpers/Levels.h"
#include "shared/HostTransport.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
constexpr double kRates[] = {8000.0,  11025.0, 22050.0, 44100.0,  48000.0,  60000.0,
                             60001.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0};
constexpr int kBlockSizes[] = {1, 2, 3, 17, 64, 511, 512, 513, 4096};
constexpr int kLargestBlock = 4096;
// A block size of 0 in the table stands for a random sequence of sizes from 0 to kLargestBlock.
constexpr int kRandomSizes = 0;

// Seconds of audio per rate and block size, stretched where needed to reach eight blocks.
constexpr double kSecondsPerRun = 0.4;

// The largest output the line can make from input within ±1 (bad samples are silenced on the way
// in). The output mixes the delayed dry input, at most 1, with the line, whose last stages are:
//   speaker saturation, 0.5 / tanh(0.5 D) with drive D >= 1          at most 1.082
//   speakerphone room, 1 + spk (0.35 + 0.25 + 0.18 + 0.12)            at most 1.9
//   post filters, the sum of |impulse response|, worst over all seven
//   profiles and all these rates (INTERNET at 11025 Hz: 2.98)        at most 3.0
//   megaphone echoes, 0.8 + 0.22 + 0.13                               at most 1.15
//   output gain, +12 dB                                               at most 3.981
// Room and echoes never run on the same sample, but a filter's state carries across a profile
// switch, so both stay in: 1.082 x 1.9 x 3.0 x 1.15 x 3.981 = 28.2, +29 dBFS.
constexpr float kOutputBound = 28.2f;

// Each of our parameters with the number of steps between its ends. Moving to another step is
// always a real change of value, which is what makes the wrapper's locks countable below.
struct Automated
{
    const char* name;
    int steps;
};

const Automated kAutomated[] = {{"Bypass", 1},      {"Type", 6},          {"Quality", 100}, {"Dropouts", 100},
                                {"Gate", 100},      {"Leveler", 100},     {"Speaker", 100}, {"Noise", 100},
                                {"Noise Mode", 1},  {"Mix", 100},         {"Output", 360},  {"Codec", 8},
                                {"Jitter", 100},    {"Clock Drift", 200}, {"DTX", 1},       {"FEC", 1},
                                {"Second Codec", 8}};

// What JUCE 7.0.5's plug-in wrappers and the system's loader do on the audio thread around our
// processBlock, all of it outside the line:
// - once per call, both wrappers take the processor's callback lock (a juce::CriticalSection): the
//   VST3 wrapper's process() and the LV2 wrapper's run() hold it while they call processBlock;
// - for each of our parameters the host changed since the last call, two more locks as the
//   wrapper hands the value on before processBlock: the parameter's listener lock in
//   setValueNotifyingHost, and the lock of the listener list of the parameter tree's adapter,
//   which hears of the new value through it;
// - the host's bypass costs nothing more: in the VST3 it is our Bypass, one of the parameter
//   changes above; in the LV2 it is the lv2:enabled port, a plain number read without a lock;
// - the VST3 wrapper copies the input bus's channel mapping, a std::vector, by value in
//   ClientBufferMapperData::setUpInputChannels: one allocation and one free in every call;
// - the LV2 wrapper sets its own buffer to each block's length keeping its content, and an
//   AudioBuffer asked to keep its content reallocates whenever it grows: one allocation and one
//   free whenever a block is longer than the one before;
// - the first time a thread enters the VST3 wrapper, the loader may allocate that thread's copy
//   of the binary's thread-local storage (the wrapper keeps a thread_local flag), once per
//   thread; whether it has to depends on how much of the loader's static reserve is left.
// Anything beyond these figures would come from inside processBlock.
struct WrapperCosts
{
    long locksPerCall;
    long locksPerParameterChange;
    long heapPerCall; // each allocation is freed within the call
    long heapPerLongerBlock;
    long threadStorage;
};

WrapperCosts wrapperCosts(const juce::AudioPluginInstance& plugin)
{
    if (plugin.getPluginDescription().pluginFormatName == "VST3")
        return {1, 2, 1, 0, 1};
    return {1, 2, 0, 1, 0};
}

// What one call should count on the plug-in's side.
struct Expected
{
    long allocations, frees, locks;
    long loaderAllocations; // at most
};

Expected expectedFor(const WrapperCosts& cost, long parameterChanges, bool longerBlock,
                     bool firstCallOnThread)
{
    const auto heap = cost.heapPerCall + (longerBlock ? cost.heapPerLongerBlock : 0);
    return {heap, heap, cost.locksPerCall + cost.locksPerParameterChange * parameterChanges,
            firstCallOnThread ? cost.threadStorage : 0};
}

// Moves every parameter to another of its values before each block: bypass and noise mode
// toggle, the type switches, and the host's own bypass changes every other block where it is a
// switch of its own (the LV2's enabled port; the VST3's is our Bypass).
class Automation
{
public:
    explicit Automation(juce::AudioPluginInstance& plugin)
    {
        for (const auto& automated : kAutomated)
        {
            auto* parameter = hosted::parameterNamed(plugin, automated.name);
            REQUIRE(parameter != nullptr);
            const auto step = juce::roundToInt(parameter->getValue() * static_cast<float>(automated.steps));
            parameters.push_back({parameter, automated.steps, step});
        }
        hostBypass = plugin.getBypassParameter();
        REQUIRE(hostBypass != nullptr);
        hostBypassIsOurs = std::any_of(parameters.begin(), parameters.end(),
                                       [this](const Moving& p) { return p.parameter == hostBypass; });
    }

    // Returns how many of our parameters changed.
    long moveAll()
    {
        for (auto& p : parameters)
        {
            p.step = (p.step + 1 + random.nextInt(p.steps)) % (p.steps + 1);
            p.parameter->setValue(static_cast<float>(p.step) / static_cast<float>(p.steps));
        }
        if (!hostBypassIsOurs && ++blocks % 2 == 0)
            hostBypass->setValue(hostBypass->getValue() < 0.5f ? 1.0f : 0.0f);
        return static_cast<long>(parameters.size());
    }

private:
    struct Moving
    {
        juce::AudioProcessorParameter* parameter;
        int steps;
        int step;
    };

    std::vector<Moving> parameters;
    juce::AudioProcessorParameter* hostBypass = nullptr;
    bool hostBypassIsOurs = false;
    juce::Random random{11};
    long blocks = 0;
};

// The input of a run: silence, a full-scale square, DC and its negative, with bursts of NaN and
// infinity between them, in shares of the run's length.
class StressSignal
{
public:
    StressSignal(double rate, long length) : sampleRate(rate)
    {
        const auto sum = std::accumulate(std::begin(kShares), std::end(kShares), 0L);
        long boundary = 0;
        for (size_t i = 0; i < ends.size(); ++i)
            ends[i] = boundary += length * kShares[i] / sum;
        ends.back() = length;
    }

    std::pair<float, float> at(long position) const
    {
        constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
        constexpr auto inf = std::numeric_limits<float>::infinity();
        const auto square = [this, position](double hz)
        { return std::fmod(static_cast<double>(position) * hz / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f; };
        const auto piece = std::upper_bound(ends.begin(), ends.end(), position) - ends.begin();
        switch (piece)
        {
        case 0:
            return {0.0f, 0.0f};
        case 1:
            return {square(330.0), square(330.0)};
        case 2:
            return {nan, nan};
        case 3:
            return {1.0f, 1.0f};
        case 4:
            return {inf, -inf};
        case 5:
            return {square(2700.0), square(2700.0)};
        case 6:
            return {position % 3 == 0 ? nan : (position % 3 == 1 ? inf : -inf), square(500.0)};
        default:
            return {-1.0f, -1.0f};
        }
    }

private:
    // Silence, square, NaN, DC, infinity, square, NaN and infinity beside a square, negative DC.
    static constexpr long kShares[] = {2, 3, 1, 3, 1, 3, 1, 3};

    double sampleRate;
    std::array<long, std::size(kShares)> ends{};
};

// What one run found; the first fault is described so a failure says where to look.
struct RunReport
{
    long samples = 0;
    long blocks = 0;
    long nonFinite = 0;
    long outOfBound = 0;
    // On the plug-in's side: what its wrapper and the loader account for, and anything else.
    long wrapperHeapCalls = 0;
    long wrapperLocks = 0;
    long otherHeapCalls = 0;
    long otherLocks = 0;
    float peak = 0.0f;
    std::string firstFault;

    void fault(const std::string& what)
    {
        if (firstFault.empty())
            firstFault = what;
    }
};

int nextBlockSize(int blockSize, juce::Random& random, long block)
{
    if (blockSize != kRandomSizes)
        return blockSize;
    if (block % 10 == 0)
        return 0;
    const auto scale = random.nextInt(3);
    return random.nextInt(scale == 0 ? 17 : scale == 1 ? 600 : kLargestBlock + 1);
}

void checkBlock(const juce::AudioBuffer<float>& buffer, int n, long position, RunReport& report)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            const auto s = buffer.getSample(ch, i);
            if (!std::isfinite(s))
            {
                ++report.nonFinite;
                report.fault("non-finite output at sample " + std::to_string(position + i));
                continue;
            }
            report.peak = std::max(report.peak, std::abs(s));
            if (std::abs(s) > kOutputBound)
            {
                ++report.outOfBound;
                report.fault("output " + std::to_string(s) + " at sample " + std::to_string(position + i));
            }
        }
}

// Calls made straight from the test binary's code are the host's own: JUCE's hosting classes
// take locks and fill vectors of their own around the plug-in. Everything else on the thread, from
// the plug-in binary or from a library it calls into, is the plug-in's side of the call, and must
// be exactly what its wrapper costs.
void checkPluginSide(const testing::AudioThreadCounts& counts, const Expected& expected, RunReport& report)
{
    const auto block = std::to_string(report.blocks);
    const auto loader = std::clamp(counts.allocations - counts.allocationsFromWatched - expected.allocations,
                                   0L, expected.loaderAllocations);
    const auto allocations = counts.allocations - counts.allocationsFromWatched - loader;
    const auto frees = counts.deallocations - counts.deallocationsFromWatched;
    const auto locks = counts.locks - counts.locksFromWatched;
    report.wrapperHeapCalls += expected.allocations + expected.frees + loader;
    report.wrapperLocks += expected.locks;
    report.otherHeapCalls += std::abs(allocations - expected.allocations) + std::abs(frees - expected.frees);
    report.otherLocks += std::abs(locks - expected.locks);
    if (allocations != expected.allocations || frees != expected.frees)
        report.fault(std::to_string(allocations) + " allocations and " + std::to_string(frees) +
                     " frees in block " + block + ", the wrapper makes " +
                     std::to_string(expected.allocations) + " and " + std::to_string(expected.frees));
    if (locks != expected.locks)
        report.fault(std::to_string(locks) + " locks in block " + block + ", the wrapper takes " +
                     std::to_string(expected.locks));
}

// Prepares the running plug-in for the rate and block size on the message thread, without
// releasing it first, then plays one run through it from an audio thread of its own, with every
// parameter moving at every block. Parameters move on the audio thread as a host's automation
// does; moved from the message thread while the transport is stopped, JUCE's VST3 wrapper would
// take them in through its edit controller instead, outside the call.
RunReport playRun(juce::AudioPluginInstance& plugin, double rate, int blockSize)
{
    const auto preparedSize = blockSize == kRandomSizes ? kLargestBlock : blockSize;
    plugin.prepareToPlay(rate, preparedSize);

    const auto length = static_cast<long>(std::max(kSecondsPerRun * rate, 8.0 * preparedSize));
    const StressSignal signal(rate, length);
    Automation automation(plugin);
    HostTransport transport;
    plugin.setPlayHead(&transport);
    const auto cost = wrapperCosts(plugin);
    RunReport report;

    std::thread audio(
        [&]
        {
            juce::Random random(static_cast<juce::int64>(rate) + blockSize);
            juce::AudioBuffer<float> buffer(2, preparedSize);
            juce::MidiBuffer midi;
            auto previousSize = preparedSize;
            for (long position = 0; position < length; ++report.blocks)
            {
                const auto n = static_cast<int>(
                    std::min<long>(nextBlockSize(blockSize, random, report.blocks), length - position));
                buffer.setSize(2, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    const auto [left, right] = signal.at(position + i);
                    buffer.setSample(0, i, left);
                    buffer.setSample(1, i, right);
                }
                transport.playing = report.blocks % 50 != 49;
                const auto parameterChanges = automation.moveAll();

                const auto counts = testing::countDuring([&] { plugin.processBlock(buffer, midi); });

                checkPluginSide(counts,
                                expectedFor(cost, parameterChanges, n > previousSize, report.blocks == 0),
                                report);
                previousSize = n;
                checkBlock(buffer, n, position, report);
                position += n;
                report.samples += n;
            }
        });
    audio.join();
    plugin.setPlayHead(nullptr);
    return report;
}

std::string describe(double rate, int blockSize)
{
    std::ostringstream text;
    text << rate << " Hz, ";
    if (blockSize == kRandomSizes)
        text << "random block sizes from 0 to " << kLargestBlock;
    else
        text << "blocks of " << blockSize;
    return text.str();
}
} // namespace

TEST_CASE("the counters see the hosted plug-in's own allocations and locks")
{
    for (const auto& format : hosted::kFormats)
    {
        INFO(format.name);
        auto first = format.load(48000.0, 512);
        // Found only if the binary in the build's bundle is the one loaded, not an installed copy.
        const auto [begin, end] = hosted::loadedCodeRange(juce::File(format.bundle));
        REQUIRE(begin < end);

        testing::watchCallers(begin, end);
        std::unique_ptr<juce::AudioPluginInstance> second;
        const auto counts = testing::countDuring([&] { second = format.load(48000.0, 512); });
        testing::watchCallers(0, 0);
        CHECK(counts.allocationsFromWatched > 0);
        CHECK(counts.locksFromWatched > 0);
    }
}

TEST_CASE("every rate and block size, with a new rate mid-stream, moving parameters and bad input")
{
    for (const auto& format : hosted::kFormats)
    {
        // One instance for everything: each run prepares it again for a new rate or block size
        // while its line still holds the last run's signal. (An LV2 plug-in cannot change its rate,
        // so JUCE's LV2 host builds a new instance in every prepareToPlay and hands it the state.)
        auto plugin = format.load(kRates[0], kLargestBlock);
        const auto host = hosted::hostCodeRange();
        REQUIRE(host.first < host.second);
        testing::watchCallers(host.first, host.second);
        long runs = 0, wrapperHeapCalls = 0, wrapperLocks = 0, otherCalls = 0;
        double seconds = 0.0;
        float peak = 0.0f;
        for (const auto rate : kRates)
        {
            std::vector<int> sizes(std::begin(kBlockSizes), std::end(kBlockSizes));
            sizes.push_back(kRandomSizes);
            for (const auto blockSize : sizes)
            {
                INFO(format.name << " at " << describe(rate, blockSize));
                const auto report = playRun(*plugin, rate, blockSize);
                INFO("first fault: " << report.firstFault);
                CHECK(report.nonFinite == 0);
                CHECK(report.outOfBound == 0);
                CHECK(report.otherHeapCalls == 0);
                CHECK(report.otherLocks == 0);
                ++runs;
                seconds += static_cast<double>(report.samples) / rate;
                peak = std::max(peak, report.peak);
                wrapperHeapCalls += report.wrapperHeapCalls;
                wrapperLocks += report.wrapperLocks;
                otherCalls += report.otherHeapCalls + report.otherLocks;
            }
        }
        testing::watchCallers(0, 0);
        plugin->releaseResources();
        std::cout << format.name << " stress: " << runs << " runs (" << std::size(kRates) << " rates x "
                  << std::size(kBlockSizes) + 1 << " block sizes), " << seconds << " s of audio, output peak "
                  << peak << " (bound " << kOutputBound
                  << "); on the audio thread the wrapper and the loader made " << wrapperHeapCalls
                  << " allocations and frees and took " << wrapperLocks
                  << " locks; anything else: " << otherCalls << "\n";
    }
}

namespace
{
// A steady two-tone input inside every line's band, with a burst of NaN and infinity in the middle.
struct BurstRun
{
    explicit BurstRun(double rate)
        : sampleRate(rate), burstStart(static_cast<long>(0.6 * rate)),
          burstEnd(static_cast<long>(0.7 * rate)), length(static_cast<long>(1.3 * rate))
    {
    }

    float at(long position) const
    {
        if (position >= burstStart && position < burstEnd)
        {
            constexpr auto inf = std::numeric_limits<float>::infinity();
            const float burst[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf};
            return burst[position % 3];
        }
        const auto t = static_cast<double>(position) / sampleRate;
        return static_cast<float>(0.25 * std::sin(juce::MathConstants<double>::twoPi * 700.0 * t) +
                                  0.25 * std::sin(juce::MathConstants<double>::twoPi * 1300.0 * t));
    }

    double sampleRate;
    long burstStart, burstEnd, length;
};
} // namespace

// The line cleans bad input before it reaches any filter or envelope, so a burst is heard as
// silence and leaves no trace: once the burst has left the frame (one frame of latency) and the
// megaphone's last echo of it has passed (230 ms), the output is back at its level before it.
TEST_CASE("the hosted line recovers from a burst of NaN and infinity within its latency and 250 ms")
{
    for (const auto& format : hosted::kFormats)
        for (const auto rate : {8000.0, 48000.0, 384000.0})
            for (int type = 0; type < 7; ++type)
            {
                INFO(format.name << " at " << rate << " Hz, type " << type);
                constexpr int block = 512;
                auto plugin = format.load(rate, block);
                hosted::parameterNamed(*plugin, "Type")->setValue(static_cast<float>(type) / 6.0f);
                plugin->prepareToPlay(rate, block);

                const BurstRun run(rate);
                std::vector<float> output(static_cast<size_t>(run.length));
                juce::AudioBuffer<float> buffer(2, block);
                juce::MidiBuffer midi;
                for (long position = 0; position < run.length; position += block)
                {
                    const auto n = static_cast<int>(std::min<long>(block, run.length - position));
                    buffer.setSize(2, n, false, false, true);
                    for (int i = 0; i < n; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            buffer.setSample(ch, i, run.at(position + i));
                    plugin->processBlock(buffer, midi);
                    std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n,
                              output.begin() + position);
                }
                plugin->releaseResources();

                CHECK(std::all_of(output.begin(), output.end(),
                                  [](float s) { return std::isfinite(s) && std::abs(s) <= kOutputBound; }));
                const auto latency = rate > 60000.0 ? 2048L : 1024L;
                const auto recovery = latency + static_cast<long>(0.25 * rate);
                const auto window = static_cast<long>(0.1 * rate);
                const auto levelFrom = [&output, window](long start) {
                    return testing::rmsDbBetween(output, static_cast<size_t>(start),
                                                 static_cast<size_t>(start + window));
                };
                const auto before = levelFrom(run.burstStart - window);
                const auto after = levelFrom(run.burstEnd + recovery);
                INFO("before the burst " << before << " dB, after it " << after << " dB");
                CHECK(before > -30.0);
                CHECK(std::abs(after - before) < 1.0);
            }
}

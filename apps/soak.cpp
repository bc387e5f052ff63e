// The long run: one instance of the line through every profile in turn, 30 minutes of speech-like
// audio each (computed as fast as the machine goes), with dropouts at 100 %. Once a minute of audio it
// checks that the output is finite, bounded and at a sane level, that the call time has counted exactly
// the time the host's transport played, that the line status stayed within 0..2 and shows the dropouts
// the profile makes, and at the end that the dropout shares match their expected values and the memory
// held has not grown.
//
// usage: linebird-soak [minutes per profile]     (default 30; exit status 0 when every check holds)

#include "line/Chain.h"
#include "line/LineProfile.h"
#include "shared/TestAudio.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
using linebird::LineProfile, linebird::Param;
namespace lineprofile = linebird::lineprofile;

constexpr double kSampleRate = 48000.0;
// The frame engine's hop at 48 kHz: each block holds exactly one frame, so the status read after a
// block is that frame's.
constexpr int kBlockSize = 512;
constexpr double kCheckSeconds = 60.0;
// The transport stops for a moment every ten minutes and starts again, which restarts the call time.
constexpr double kTransportRunSeconds = 600.0;
constexpr double kTransportStopSeconds = 2.0;
// Far above anything the chain makes from a finite input (saturation at most 1.08, room reflections
// at most x1.9, megaphone echoes x1.15, a little filter overshoot): only a runaway crosses it.
constexpr float kPeakBound = 4.0f;
// Speech through the leveler: a minute of it never sits outside this range of RMS levels.
constexpr double kQuietestDb = -50.0, kLoudestDb = 0.0;
constexpr double kCallTimeToleranceSeconds = 1.0e-6;
// A dropout event runs to its end across a change of profile; it lasts at most seven frames.
constexpr int kSettleBlocks = 8;
// Over 30 minutes there are thousands of dropout events: their share of frames lies well within this
// of its expected value (some five standard deviations at the rarest profile).
constexpr double kDropoutShareTolerance = 0.1;
constexpr long kRssToleranceKiB = 2048;

using Clock = std::chrono::steady_clock;

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A speaker who moves about: the speech-like loop at a new level, 0 to -20 dB, every four seconds.
class Voice
{
public:
    float next()
    {
        if (position == loop.size())
        {
            position = 0;
            gain = juce::Decibels::decibelsToGain(-20.0f * random.nextFloat());
        }
        return gain * loop[position++];
    }

private:
    std::vector<float> loop = testaudio::speechLike(kSampleRate, static_cast<int>(4 * kSampleRate));
    size_t position = 0;
    float gain = 1.0f;
    juce::Random random{11};
};

// The share of frames a profile spends in dropout events with `dropouts` at 100 % and the default
// quality: an event starts with chance p in a frame outside one and covers its whole length, so the
// frames alternate between waits of (1 - p) / p frames on average and events of the mean length.
struct ExpectedDropouts
{
    double silenced, garbled;
};

ExpectedDropouts expectedDropouts(const LineProfile& profile, float quality)
{
    const double p = profile.dropoutWeight * (0.06 + 0.06 * (1.0 - quality));
    if (p <= 0.0)
        return {0.0, 0.0};
    const double garbledChance = profile.codecAmount > 0.0f ? 0.55 : 0.0;
    const double silencedLength = 4.5, garbledLength = 5.0; // 2..7 and 3..7 frames
    const double eventLength = garbledChance * garbledLength + (1.0 - garbledChance) * silencedLength;
    const double cycle = eventLength + (1.0 - p) / p;
    return {(1.0 - garbledChance) * silencedLength / cycle, garbledChance * garbledLength / cycle};
}

// What one check period of audio showed.
struct Period
{
    double sumSquares = 0.0;
    float peak = 0.0f;
    long samples = 0, nonFinite = 0;
    std::array<long, 3> frames{};
    long badStatus = 0;
};

struct Totals
{
    std::array<long, 3> frames{};
    long failures = 0;
};

class Soak
{
public:
    Soak()
    {
        set(Param::dropouts, 100.0f);
        chain.prepare(kSampleRate, settings);
    }

    bool run(double minutesPerProfile)
    {
        const auto started = Clock::now();
        bool allGood = true;
        for (int index = 0; index < lineprofile::count; ++index)
            allGood &= runProfile(index, minutesPerProfile * 60.0);
        const auto rssGrowth = residentKiB() - baselineKiB;
        const bool flat = rssGrowth <= kRssToleranceKiB;
        std::printf(
            "memory: %ld KiB resident after the first minute, %+ld KiB at the end (tolerance %ld): %s\n",
            baselineKiB, rssGrowth, kRssToleranceKiB, flat ? "flat" : "GROWS");
        const auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("soak: %.0f minutes of audio in %.0f s (%.0fx real time): %s\n", audioSeconds / 60.0,
                    seconds, audioSeconds / seconds, allGood && flat ? "PASS" : "FAIL");
        return allGood && flat;
    }

private:
    void set(Param param, float value) { settings.set(linebird::declarationOf(param), value); }

    bool runProfile(int index, double seconds)
    {
        set(Param::type, static_cast<float>(index));
        const auto& profile = lineprofile::at(index);
        std::printf("%s\n", profile.name);
        Period settling;
        for (int b = 0; b < kSettleBlocks; ++b)
            runBlock(settling);
        Totals totals;
        for (double done = 0.0; done < seconds; done += kCheckSeconds)
        {
            const auto period = runPeriod(std::min(kCheckSeconds, seconds - done));
            totals.failures += checkPeriod(period, profile, done + kCheckSeconds);
            for (size_t s = 0; s < 3; ++s)
                totals.frames[s] += period.frames[s];
            if (baselineKiB < 0)
                baselineKiB = residentKiB();
        }
        return checkDropoutShares(totals, profile) && totals.failures == 0;
    }

    Period runPeriod(double seconds)
    {
        Period period;
        const auto blocks = static_cast<long>(seconds * kSampleRate / kBlockSize);
        for (long b = 0; b < blocks; ++b)
            runBlock(period);
        return period;
    }

    void runBlock(Period& period)
    {
        moveTransport();
        for (int i = 0; i < kBlockSize; ++i)
        {
            const auto x = voice.next();
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        chain.process(buffer.getWritePointer(0), buffer.getWritePointer(1), kBlockSize, settings, false,
                      {true, playing});
        if (playing)
            expectedCallSeconds += kBlockSize / kSampleRate;
        audioSeconds += kBlockSize / kSampleRate;
        transportSeconds += kBlockSize / kSampleRate;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const auto y = buffer.getSample(0, i);
            if (!std::isfinite(y))
            {
                ++period.nonFinite;
                continue;
            }
            period.peak = std::max(period.peak, std::abs(y));
            period.sumSquares += static_cast<double>(y) * y;
        }
        period.samples += kBlockSize;

        const auto status = chain.readOuts.lineStatus.load();
        if (status < 0 || status > 2)
            ++period.badStatus;
        else
            ++period.frames[static_cast<size_t>(status)];

        worstCallTimeError =
            std::max(worstCallTimeError, std::abs(chain.readOuts.callSeconds.load() - expectedCallSeconds));
    }

    // Plays for ten minutes, stops for two seconds, and plays again from a call time of zero.
    void moveTransport()
    {
        const auto phaseSeconds = playing ? kTransportRunSeconds : kTransportStopSeconds;
        if (transportSeconds < phaseSeconds)
            return;
        transportSeconds = 0.0;
        playing = !playing;
        if (playing)
            expectedCallSeconds = 0.0;
    }

    long checkPeriod(const Period& period, const LineProfile& profile, double at)
    {
        const auto rmsDb = 10.0 * std::log10(period.sumSquares / static_cast<double>(period.samples) + 1e-30);
        const auto dropoutFrames = period.frames[1] + period.frames[2];
        const bool expectsDropouts = profile.dropoutWeight > 0.0f;
        const bool levelOk =
            period.nonFinite == 0 && period.peak <= kPeakBound && rmsDb >= kQuietestDb && rmsDb <= kLoudestDb;
        const bool callTimeOk = worstCallTimeError <= kCallTimeToleranceSeconds;
        const bool statusOk = period.badStatus == 0 && (dropoutFrames > 0) == expectsDropouts &&
                              (period.frames[2] == 0 || profile.codecAmount > 0.0f);
        const bool ok = levelOk && callTimeOk && statusOk;
        if (!ok || std::fmod(at, 300.0) < 1.0)
            std::printf("  %5.1f min  rms %6.1f dB  peak %5.2f  non-finite %ld  call %8.2f s (error %.1e)  "
                        "status 0/1/2: %ld/%ld/%ld, outside 0..2: %ld  %s\n",
                        at / 60.0, rmsDb, static_cast<double>(period.peak), period.nonFinite,
                        chain.readOuts.callSeconds.load(), worstCallTimeError, period.frames[0],
                        period.frames[1], period.frames[2], period.badStatus, ok ? "ok" : "FAIL");
        return ok ? 0 : 1;
    }

    bool checkDropoutShares(const Totals& totals, const LineProfile& profile)
    {
        const auto expected = expectedDropouts(profile, settings[Param::quality] / 100.0f);
        const auto frames = static_cast<double>(totals.frames[0] + totals.frames[1] + totals.frames[2]);
        const double silenced = static_cast<double>(totals.frames[1]) / frames;
        const double garbled = static_cast<double>(totals.frames[2]) / frames;
        auto near = [](double got, double want)
        { return want == 0.0 ? got == 0.0 : std::abs(got - want) <= kDropoutShareTolerance * want; };
        const bool ok = near(silenced, expected.silenced) && near(garbled, expected.garbled);
        std::printf(
            "  dropouts: %.2f %% of frames silenced (expected %.2f %%), %.2f %% garbled (expected %.2f %%)  "
            "%s\n",
            100.0 * silenced, 100.0 * expected.silenced, 100.0 * garbled, 100.0 * expected.garbled,
            ok ? "ok" : "FAIL");
        return ok;
    }

    linebird::Chain chain;
    linebird::LineSettings settings = linebird::LineSettings::defaults();
    bool playing = true; // the host's transport
    Voice voice;
    juce::AudioBuffer<float> buffer{2, kBlockSize};
    double audioSeconds = 0.0, transportSeconds = 0.0, expectedCallSeconds = 0.0, worstCallTimeError = 0.0;
    long baselineKiB = -1;
};
} // namespace

int main(int argc, char* argv[])
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30.0;
    if (!(minutes > 0.0))
    {
        std::fprintf(stderr, "usage: linebird-soak [minutes per profile]\n");
        return 2;
    }
    return Soak().run(minutes) ? 0 : 1;
}

// A real codec in the plug-in: the latency the host hears, and the dry and the coded voice lined up
// with it.

#include "helpers/Host.h"
#include "helpers/Levels.h"
#include "line/RealFft.h"
#include "line/codecs/CodecModule.h"
#include "line/codecs/VoiceCodec.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <chrono>
#include <optional>

using namespace linebird;

using testing::Host;

namespace
{
// The power between two frequencies, in dB, from Hann-windowed 4096-point spectra of the second half.
double bandLevelDb(const std::vector<float>& audio, double rate, double low, double high)
{
    constexpr int n = 4096;
    RealFft fft(n);
    double power = 1.0e-30;
    for (size_t start = audio.size() / 2; start + n <= audio.size(); start += n)
    {
        for (int k = 0; k < n; ++k)
            fft.samples()[k] =
                audio[start + static_cast<size_t>(k)] *
                static_cast<float>(0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * k / n));
        fft.forward();
        for (int bin = 1; bin <= n / 2; ++bin)
            if (const auto f = bin * rate / n; f >= low && f < high)
                power += fft.bins()[2 * bin] * fft.bins()[2 * bin] +
                         fft.bins()[2 * bin + 1] * fft.bins()[2 * bin + 1];
    }
    return 10.0 * std::log10(power);
}
} // namespace

TEST_CASE(
    "with a real codec the host hears the codec path's latency, and dry and coded voice line up with it")
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        const auto voice = testaudio::speechLike(rate, static_cast<int>(rate));
        // The band and loudspeaker filters around the codec move the voice's best match a few samples
        // from the latency, as they do around the modelled codec: the coded voice must land where the
        // modelled one does, each against its own latency.
        std::optional<int> modelledOffset;
        for (int codec = 0; codec < kCodecChoices; ++codec)
        {
            Host host(rate);
            testing::makeLineClean(host);
            host.set("codec", static_cast<float>(codec));
            host.prepare();
            const auto latency = host.processor->getLatencySamples();
            INFO(rate << " Hz, codec " << codec << ", latency " << latency);
            // A packet and the resamplers' 8 ms, and at most Speex's 14 ms of look-ahead.
            if (codec > 0)
            {
                CHECK(latency > static_cast<int>(0.02 * rate));
                CHECK(latency < static_cast<int>(0.045 * rate));
            }

            host.set("mix", 0.0f);
            const auto dry = host.run(voice, 333);
            CHECK(std::equal(voice.begin(), voice.end() - latency, dry.begin() + latency));

            // G.711 and G.722 code the waveform itself; the others match it only roughly.
            if (codec != 0 && codec != static_cast<int>(CodecChoice::g711) &&
                codec != static_cast<int>(CodecChoice::g722))
                continue;
            host.set("mix", 100.0f);
            const auto wet = host.run(voice, 512);
            const auto offset = testing::bestLag(voice, wet, latency - 50, latency + 50) - latency;
            if (!modelledOffset)
                modelledOffset = offset;
            CHECK(std::abs(offset - *modelledOffset) <= static_cast<int>(rate / 24000.0));
        }
    }
}

TEST_CASE("on a call that crosses to a second codec the host hears both codecs' latencies added, and the dry "
          "path lines up with the sum")
{
    constexpr double rate = 44100.0;
    const auto latencyOf = [](float codec, float bridge)
    {
        Host host(rate);
        host.set("codec", codec);
        host.set("bridge", bridge);
        host.prepare();
        return host.processor->getLatencySamples();
    };
    const auto none = static_cast<float>(CodecChoice::modelled);
    for (const auto first : {CodecChoice::modelled, CodecChoice::amrNb, CodecChoice::opus})
        for (const auto second : {CodecChoice::g711, CodecChoice::amrWb})
        {
            const auto secondAlone = latencyOf(static_cast<float>(second), none);
            const auto sum = latencyOf(static_cast<float>(first), none) + secondAlone;
            INFO(static_cast<int>(first) << " then " << static_cast<int>(second));
            Host host(rate);
            host.set("codec", static_cast<float>(first));
            host.set("bridge", static_cast<float>(second));
            host.set("mix", 0.0f);
            host.prepare();
            CHECK(host.processor->getLatencySamples() == sum);
            const auto voice = testaudio::speechLike(rate, static_cast<int>(rate / 2));
            const auto dry = host.run(voice, 333);
            CHECK(std::equal(voice.begin(), voice.end() - sum, dry.begin() + sum));
        }
}

TEST_CASE("through the whole line a real codec adds nothing above the band that the modelled line does not")
{
    // Noise fills every band a resampler could fold into; the far end's loudspeaker adds harmonics
    // of its own, the same with either codec. What the resamplers let through lies 80 dB and more
    // below the voice: beneath a 16-bit recording's own noise, though above the modelled line's
    // leakage of about -100 dB.
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        const auto noise = testaudio::whiteNoise(static_cast<int>(rate * 2), 0.3f, 5);
        const auto aboveBand = [&](float codec)
        {
            Host host(rate);
            testing::makeLineClean(host);
            host.set("codec", codec);
            host.prepare();
            const auto out = host.run(noise);
            return bandLevelDb(out, rate, 8000.0, rate / 2.0) - bandLevelDb(out, rate, 300.0, 3400.0);
        };
        const auto modelled = aboveBand(0.0f);
        for (int codec = 1; codec < kCodecChoices; ++codec)
        {
            INFO(rate << " Hz, codec " << codec << ": modelled " << modelled);
            CHECK(aboveBand(static_cast<float>(codec)) <= std::max(modelled + 1.0, -80.0));
        }
    }
}

TEST_CASE("a real codec first chosen while the line plays takes over within moments, the audio thread never "
          "waiting for its module")
{
    constexpr double rate = 48000.0;
    constexpr int block = 480; // 10 ms
    Host host(rate);
    testing::makeLineClean(host);
    host.set("mix", 0.0f); // the dry path alone, which the line's latency delays
    host.prepare(block);
    // A modelled line loads no codec: this test's process has not asked for one before.
    CHECK_FALSE(codecmodule::isLoaded());

    // A click at the start of every block: the dry path returns it as late as the line's latency.
    std::vector<float> clicked(block, 0.0f);
    clicked[0] = 1.0f;
    const auto lagOfClick = [&](const std::vector<float>& heard)
    { return static_cast<int>(std::max_element(heard.begin(), heard.end()) - heard.begin()); };
    std::vector<float> heard;
    const auto playFor = [&](int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            const auto out = host.run(clicked, block);
            heard.insert(heard.end(), out.begin(), out.end());
        }
    };
    playFor(10);
    CHECK(lagOfClick({heard.end() - 2 * block, heard.end()}) % block == 1024 % block);

    host.set("codec", static_cast<float>(CodecChoice::gsm));
    const auto switched = std::chrono::steady_clock::now();
    int blocksUntilTakenOver = 0;
    while (!codecmodule::isLoaded() || host.processor->getLatencySamples() == 1024)
    {
        playFor(1);
        ++blocksUntilTakenOver;
        // The processor tells the host of the new latency from the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        REQUIRE(std::chrono::steady_clock::now() - switched < std::chrono::seconds(5));
    }
    INFO(blocksUntilTakenOver << " blocks of 10 ms until GSM took over");
    CHECK(host.processor->getLatencySamples() == 1348);
    heard.clear();
    playFor(10);
    CHECK(lagOfClick({heard.end() - 2 * block, heard.end()}) % block == 1348 % block);
}

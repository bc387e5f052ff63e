/*
 * Plays test signals through the complete processor and checks what comes out: latency, the dry
 * path, gain and mix, channel layouts, empty buffers, bad numbers and the lines' bands. A test
 * sets parameters on a fresh Host, calls prepare() and then run() or runChannels(), which return
 * the output as vectors. Many tests compare two such outputs through firstMismatch(), often down
 * to the last bit; this works because hosts set up alike make the same random draws. Changes in
 * the middle of a run go through the beforeBlock hook.
 */
#include "helpers/Finite.h"
#include "helpers/Host.h"
#include "helpers/Levels.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

using namespace linebird;

using testing::Host;

namespace
{
// The first sample where two signals differ by more than the tolerance, or -1.
int firstMismatch(const std::vector<float>& a, const std::vector<float>& b, int delay = 0,
                  float tolerance = 0.0f)
{
    // Starts at the delay, so a[delay] is held against b[0] and the samples before it go
    // unchecked. b needs at least a.size() - delay samples. A difference that is NaN compares
    // false and does not count as a mismatch, so tests with non-finite input check for finite
    // output separately.
    for (size_t i = static_cast<size_t>(delay); i < a.size(); ++i)
        if (std::abs(a[i] - b[i - static_cast<size_t>(delay)]) > tolerance)
            return static_cast<int>(i);
    return -1;
}
} // namespace

TEST_CASE("latency is one frame: 1024 samples up to 60 kHz, 2048 above")
{
    // 60000 itself still belongs to the lower group. 1024 samples at 48 kHz and 2048 at 96 kHz
    // both last about 21.3 ms.
    const std::pair<double, int> cases[] = {{8000.0, 1024},  {44100.0, 1024}, {48000.0, 1024},
                                            {60000.0, 1024}, {88200.0, 2048}, {96000.0, 2048},
                                            {192000.0, 2048}};
    for (const auto& [rate, latency] : cases)
    {
        Host host(rate);
        host.prepare();
        INFO(rate);
        CHECK(host.processor->getLatencySamples() == latency);
    }
}

TEST_CASE("the dry path is the input delayed by exactly the latency")
{
    for (const auto rate : {48000.0, 96000.0})
    {
        for (const auto channels : {1, 2})
        {
            INFO(rate << " Hz, " << channels << " channel(s)");
            const auto n = rate > 60000.0 ? 2048 : 1024;
            std::vector<std::vector<float>> input{testaudio::whiteNoise(20000, 0.5f, 1)};
            if (channels == 2)
                input.push_back(testaudio::whiteNoise(20000, 0.5f, 2));

            SECTION("mix at 0 %")
            {
                Host host(rate, channels);
                host.set("mix", 0.0f);
                host.prepare();
                // 333 does not divide the frame length, so block edges keep falling at different
                // places within a frame. The zero default tolerance asks for the input back bit
                // for bit.
                const auto out = host.runChannels(input, 333);
                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto& o = out[static_cast<size_t>(ch)];
                    CHECK(firstMismatch(o, input[static_cast<size_t>(ch)], n) == -1);
                    // firstMismatch() skips the first n samples, so their silence needs a check of
                    // its own.
                    CHECK(std::all_of(o.begin(), o.begin() + n, [](float s) { return s == 0.0f; }));
                }
            }
            SECTION("the host's own bypass")
            {
                Host host(rate, channels);
                host.prepare();
                host.hostBypass = true;
                const auto out = host.runChannels(input, 512);
                for (int ch = 0; ch < channels; ++ch)
                    CHECK(firstMismatch(out[static_cast<size_t>(ch)], input[static_cast<size_t>(ch)], n) ==
                          -1);
            }
            SECTION("bypass, whatever the mix")
            {
                Host host(rate, channels);
                host.set("bypass", 1.0f);
                host.set("mix", 100.0f);
                host.prepare();
                const auto out = host.runChannels(input, 512);
                for (int ch = 0; ch < channels; ++ch)
                    CHECK(firstMismatch(out[static_cast<size_t>(ch)], input[static_cast<size_t>(ch)], n) ==
                          -1);
            }
        }
    }
}

TEST_CASE("output gain scales the line and mix blends it with the aligned dry signal")
{
    const auto input = testaudio::speechLike(48000.0, 48000);
    auto render = [&](float mix, float outputDb)
    {
        // A new Host per call starts the line from the same state, so the three renders differ
        // through mix and output alone.
        Host host;
        host.set("mix", mix);
        host.set("output", outputDb);
        host.prepare();
        return host.run(input);
    };
    const auto wet = render(100.0f, 0.0f);
    const auto quieter = render(100.0f, -12.0f);
    const auto half = render(50.0f, 0.0f);
    const auto gain = juce::Decibels::decibelsToGain(-12.0f);
    // Without this a silent line would pass the gain check below, as zero times the gain is still
    // zero.
    CHECK(testing::rmsDb(wet) > -40.0);
    CHECK(firstMismatch(
              quieter,
              [&]
              {
                  auto v = wet;
                  for (auto& s : v)
                      s *= gain;
                  return v;
              }(),
              0, 1.0e-6f) == -1);
    // The dry signal arrives 1024 samples late, so the first index that has a dry sample is 1024,
    // which pairs with input[0]. The step of 97 only thins out the checks.
    for (size_t i = 1024; i < input.size(); i += 97)
        CHECK(half[i] == Approx(0.5f * input[i - 1024] + 0.5f * wet[i]).margin(1.0e-6));
}

TEST_CASE("channels: a mono buffer is its own sum, channels above two are cleared")
{
    const auto input = testaudio::speechLike(48000.0, 24000);

    Host mono(48000.0, 1);
    mono.prepare();
    const auto monoOut = mono.run(input);

    Host stereo;
    stereo.prepare();
    const auto stereoOut = stereo.runChannels({input, input});
    CHECK(firstMismatch(monoOut, stereoOut[0]) == -1);
    CHECK(firstMismatch(stereoOut[0], stereoOut[1]) == -1);

    // Four channels: the first two are processed exactly as a stereo pair, the rest fall silent.
    Host quad;
    quad.prepare();
    juce::AudioBuffer<float> buffer(4, 512);
    juce::MidiBuffer midi;
    // The input goes into all four channels, so silence in the last two has to come from
    // processBlock() and not from an empty buffer.
    for (int ch = 0; ch < 4; ++ch)
        buffer.copyFrom(ch, 0, input.data(), 512);
    quad.processor->processBlock(buffer, midi);
    for (int i = 0; i < 512; ++i)
    {
        CHECK(buffer.getSample(0, i) == stereoOut[0][static_cast<size_t>(i)]);
        CHECK(buffer.getSample(2, i) == 0.0f);
        CHECK(buffer.getSample(3, i) == 0.0f);
    }
}

TEST_CASE("empty buffers leave the line untouched")
{
    const auto input = testaudio::speechLike(48000.0, 48000);
    Host plain, interrupted;
    for (auto* host : {&plain, &interrupted})
    {
        // Dropouts and steady noise keep the line drawing random numbers. If an empty call made a
        // draw or moved a frame on, the later output would no longer match the undisturbed host.
        host->set("dropouts", 100.0f);
        host->set("noisemode", 1.0f);
        host->prepare();
    }
    juce::MidiBuffer midi;
    interrupted.beforeBlock = [&](int)
    {
        // Two ways to be empty: no samples at all, and 64 samples in no channels. The second must
        // not move the call time on by 64 samples either.
        juce::AudioBuffer<float> noSamples(2, 0), noChannels(0, 64);
        interrupted.processor->processBlock(noSamples, midi);
        interrupted.processor->processBlock(noChannels, midi);
    };
    CHECK(firstMismatch(plain.run(input), interrupted.run(input)) == -1);
    CHECK(plain.processor->outputLevelDb.load() == interrupted.processor->outputLevelDb.load());
    CHECK(plain.processor->callSeconds.load() == interrupted.processor->callSeconds.load());
}

TEST_CASE("two instances fed the same input give identical output on every line")
{
    const auto input = testaudio::speechLike(48000.0, 96000);
    for (int type = 0; type < lineprofile::count; ++type)
    {
        INFO("type " << type);
        Host a, b;
        for (auto* host : {&a, &b})
        {
            host->setType(type);
            host->set("dropouts", 80.0f);
            host->set("noise", 60.0f);
            host->set("noisemode", 1.0f);
            host->prepare();
        }
        const auto outA = a.run(input, 256);
        const auto outB = b.run(input, 256);
        CHECK(firstMismatch(outA, outB) == -1);
        // Two silent outputs would be identical too, so the line has to be heard.
        CHECK(testing::rmsDb(outA, 2048) > -50.0);
    }
}

TEST_CASE("a non-finite input sample is heard as silence and does not poison the line")
{
    auto input = testaudio::speechLike(48000.0, 48000);
    auto cleaned = input;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 3; ++i)
    {
        input[static_cast<size_t>(5000 + 7 * i)] = bad[i];
        // The bad samples sit at 5000, 5007 and 5014, and the clean copy holds zero there. Equal
        // outputs therefore mean each was replaced by exactly 0, in the line and, at 50 % mix, in
        // the dry path as well.
        cleaned[static_cast<size_t>(5000 + 7 * i)] = 0.0f;
    }
    for (const auto mix : {100.0f, 50.0f})
    {
        INFO("mix " << mix);
        Host poisoned, clean;
        for (auto* host : {&poisoned, &clean})
        {
            host->set("mix", mix);
            host->prepare();
        }
        const auto out = poisoned.run(input);
        CHECK_THAT(testing::Samples(out), testing::AllFinite());
        CHECK(firstMismatch(out, clean.run(cleaned)) == -1);
    }
}

TEST_CASE("a finite sample far beyond any real level leaves every line finite")
{
    auto input = testaudio::speechLike(48000.0, 24000);
    // 3.0e38 lies just below the largest float, about 3.4e38, so adding two such samples already
    // overflows to infinity. The sign flips at each sample for 400 samples.
    for (size_t i = 6000; i < 6400; ++i)
        input[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e38f;
    for (int type = 0; type < lineprofile::count; ++type)
    {
        for (const auto mix : {100.0f, 50.0f})
        {
            INFO("type " << type << ", mix " << mix);
            Host host;
            host.setType(type);
            host.set("mix", mix);
            host.set("noise", 60.0f);
            host.prepare();
            const auto out = host.run(input);
            CHECK_THAT(testing::Samples(out), testing::AllFinite());
        }
    }
}

// JUCE's choice parameters snap what a host sends to a choice of their own; the others keep a NaN
// as it is, and the line plays their default in its place.
TEST_CASE("a parameter a host sets to no number plays as its default")
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto input = testaudio::speechLike(48000.0, 24000);
    const Host probe;
    for (const auto* param : probe.processor->getParameters())
    {
        INFO(dynamic_cast<const juce::RangedAudioParameter&>(*param).paramID);
        Host poisoned, reference;
        // The parameter comes from probe but is set on another processor, so it is looked up by
        // index.
        poisoned.processor->getParameters()[param->getParameterIndex()]->setValueNotifyingHost(nan);
        poisoned.prepare();
        reference.prepare();
        const auto out = poisoned.run(input);
        CHECK_THAT(testing::Samples(out), testing::AllFinite());
        // Float parameters alone are compared with an untouched host. Others may snap the NaN to a
        // choice that is not their default, so for them finite output is enough.
        if (dynamic_cast<const juce::AudioParameterFloat*>(param) != nullptr)
            CHECK(firstMismatch(out, reference.run(input)) == -1);
    }
}

TEST_CASE("every line passes its band and stops what lies outside it")
{
    for (int type = 0; type < lineprofile::count; ++type)
    {
        const auto& p = lineprofile::at(type);
        INFO(p.name);
        auto level = [&](double frequency)
        {
            Host host;
            testing::makeLineClean(host);
            host.setType(type);
            host.set("quality", 100.0f);
            host.prepare();
            return testing::rmsDb(host.run(testaudio::sine(frequency, 48000.0, 48000, 0.1f)), 24000);
        };
        // The geometric mean is the middle of the band on a logarithmic scale: 300 to 3000 Hz
        // would give about 949 Hz.
        const auto inBand = level(std::sqrt(p.lowHz * p.highHz));
        // A sine of amplitude 0.1 has an RMS of 0.0707, about -23 dB, so the line may lose some 7
        // dB here. The check also keeps the two below from measuring against silence.
        CHECK(inBand > -30.0);
        CHECK(level(p.lowHz / 4.0) < inBand - 30.0);
        // The cap keeps the tone under 24 kHz, half the sample rate.
        CHECK(level(std::min(20000.0, p.highHz * 2.5)) < inBand - 30.0);
    }
}

TEST_CASE("a type change takes effect at the next block boundary")
{
    // A 5 kHz tone lies outside WALKIE's band and inside INTERNET's.
    const auto tone = testaudio::sine(5000.0, 48000.0, 48000, 0.2f);
    Host host;
    testing::makeLineClean(host);
    host.setType(lineprofile::walkie);
    host.prepare();
    host.beforeBlock = [&](int start)
    {
        // 24064 is 47 x 512, the start of a block. A position that is not a multiple of 512 would
        // not come up here and the type would stay as it was.
        if (start == 24064)
            host.setType(lineprofile::internet);
    };
    const auto out = host.run(tone, 512);
    const auto before = testing::rms(out.data() + 12000, 10000);
    const auto after = testing::rms(out.data() + 36000, 10000);
    // 20 dB is ten times the amplitude. Both windows keep well away from the switch, so no
    // transition is measured.
    CHECK(20.0 * std::log10(after / before) > 20.0);

    // The block before the switch is still all WALKIE, latency included.
    const auto lastWalkieBlock = testing::rms(out.data() + 24064 - 512, 512);
    CHECK(lastWalkieBlock < 2.0 * before);
}

// The audio path as a busy host drives it: every line type, every parameter moved at every block,
// the transport stopping and starting, the host's own bypass, blocks of odd and empty sizes. In the
// RealtimeSanitizer build (tools/build-sanitized.sh) an allocation, a lock or any other blocking
// call inside processBlock stops the run; in every build the output must stay finite.

#include "helpers/Host.h"
#include "shared/HostTransport.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

using namespace linebird::plugin;

using namespace linebird;

namespace
{
constexpr int kMaxBlock = 1024;
constexpr double kSecondsPerRate = 10.0;
constexpr int kBlockSizes[] = {512, 1, 17, 1024, 333, 64, 0, 256, 1000, 3};

// Every parameter the host sees gets a new value; the line type steps on at every block so each of
// the seven starts from the state the others leave behind.
void automateEverything(LinebirdProcessor& processor, juce::Random& random, int block)
{
    for (auto* param : processor.getParameters())
        param->setValueNotifyingHost(random.nextFloat());
    testing::setPlain(processor.apvts, "type", static_cast<float>(block % lineprofile::count));
}

// Speech, full-scale noise and silence in turn, so gates open and close and the leveler moves.
const std::vector<float>& sourceFor(int block, const std::vector<std::vector<float>>& sources)
{
    return sources[static_cast<size_t>((block / 5) % static_cast<int>(sources.size()))];
}

struct FirstBadSample
{
    int block = -1, sample = -1;
    float value = 0.0f;
};

FirstBadSample firstNonFinite(const juce::AudioBuffer<float>& buffer, int block)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return {block, i, buffer.getSample(ch, i)};
    return {};
}
} // namespace

TEST_CASE("every line runs without blocking while every parameter moves at every block")
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        INFO("rate " << rate);
        testing::Host host(rate);
        HostTransport transport;
        host.processor->setPlayHead(&transport);
        host.prepare(kMaxBlock);

        const std::vector<std::vector<float>> sources{testaudio::speechLike(rate, kMaxBlock),
                                                      testaudio::whiteNoise(kMaxBlock, 1.0f),
                                                      std::vector<float>(kMaxBlock, 0.0f)};
        juce::Random random(static_cast<juce::int64>(rate));
        juce::AudioBuffer<float> buffer(2, kMaxBlock);
        juce::MidiBuffer midi;
        FirstBadSample bad;
        double samples = 0.0;

        for (int block = 0; samples < kSecondsPerRate * rate && bad.block < 0; ++block)
        {
            automateEverything(*host.processor, random, block);
            // Stopped for one block in seven, and for whole stretches of forty.
            transport.playing = block % 7 != 3 && (block / 40) % 4 != 2;

            const auto n = kBlockSizes[block % static_cast<int>(std::size(kBlockSizes))];
            buffer.setSize(2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, sourceFor(block, sources).data(), n);

            if (block % 11 == 5)
                host.processor->processBlockBypassed(buffer, midi);
            else
                host.processor->processBlock(buffer, midi);

            bad = firstNonFinite(buffer, block);
            samples += n;
        }

        INFO("first non-finite output in block " << bad.block << " at sample " << bad.sample << ": "
                                                 << bad.value);
        CHECK(bad.block < 0);
    }
}

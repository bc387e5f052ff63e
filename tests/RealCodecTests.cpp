// A real codec in the plug-in: the latency the host hears, and the dry and the coded voice lined up
// with it.

#include "helpers/Host.h"
#include "shared/Signals.h"

#include <catch2/catch.hpp>

#include <optional>

using namespace linebird;

using testing::Host;

namespace
{
// The lag within [from, to] at which `output` best matches `input`.
int bestLag(const std::vector<float>& input, const std::vector<float>& output, int from, int to)
{
    int best = from;
    double bestScore = -1.0e30;
    for (int lag = from; lag <= to; ++lag)
    {
        double score = 0.0;
        for (size_t i = input.size() / 4; i + static_cast<size_t>(lag) < output.size(); ++i)
            score += static_cast<double>(input[i]) * output[i + static_cast<size_t>(lag)];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
} // namespace

TEST_CASE("with a real codec the host hears the codec path's latency, and dry and coded voice line up with it")
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        const auto voice = signals::speechLike(rate, static_cast<int>(rate));
        // The band and loudspeaker filters around the codec move the voice's best match a few samples
        // from the latency, as they do around the modelled codec: the coded voice must land where the
        // modelled one does, each against its own latency.
        std::optional<int> modelledOffset;
        for (const auto codec : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        {
            Host host(rate);
            testing::makeLineClean(host);
            host.set("codec", codec);
            host.prepare();
            const auto latency = host.processor->getLatencySamples();
            INFO(rate << " Hz, codec " << codec << ", latency " << latency);
            if (codec > 0.0f)
            {
                CHECK(latency > static_cast<int>(0.02 * rate));
                CHECK(latency < static_cast<int>(0.04 * rate));
            }

            host.set("mix", 0.0f);
            const auto dry = host.run(voice, 333);
            CHECK(std::equal(voice.begin(), voice.end() - latency, dry.begin() + latency));

            // G.711 codes the waveform itself; the others match it only roughly.
            if (codec > 1.0f)
                continue;
            host.set("mix", 100.0f);
            const auto wet = host.run(voice, 512);
            const auto offset = bestLag(voice, wet, latency - 50, latency + 50) - latency;
            if (!modelledOffset)
                modelledOffset = offset;
            CHECK(std::abs(offset - *modelledOffset) <= static_cast<int>(rate / 24000.0));
        }
    }
}

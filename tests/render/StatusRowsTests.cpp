// The status table's rows with a real codec, as every face of the renderer takes them from one
// render: the packets' slots, tiling the output to its end at every rate, block size and length.

#include "render/run/LineRun.h"
#include "shared/TestAudio.h"

#include "line/codecs/CodecModule.h"

#include <catch2/catch.hpp>

#include <cmath>

using namespace linebird::render;

namespace
{
std::vector<FrameStatus> rowsOf(linebird::CodecChoice codec, double rate, int length, int block, bool tail)
{
    LineSetup setup;
    setup.settings = {{"codec", static_cast<float>(codec)}, {"dropouts", 100.0f}};
    setup.seed = 17;
    setup.blockSize = block;
    setup.keepTail = tail;
    const auto voice = testaudio::speechLike(rate, length);
    juce::AudioBuffer<float> input(1, length);
    input.copyFrom(0, 0, voice.data(), length);
    auto rendered = renderBuffer(input, rate, setup);
    REQUIRE(rendered.has_value());
    for (size_t i = 0; i < rendered->frames.size(); ++i)
        CHECK(rendered->frames[i].startSeconds == rendered->packets[i].startSeconds);
    return rendered->frames;
}

bool sameRows(const std::vector<FrameStatus>& a, const std::vector<FrameStatus>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FrameStatus& x, const FrameStatus& y) {
                          return x.startSeconds == y.startSeconds && x.endSeconds == y.endSeconds &&
                                 x.status == y.status;
                      });
}
} // namespace

TEST_CASE("with a real codec the status rows tile the output to its end, the same at every block size")
{
    REQUIRE(linebird::codecmodule::load());
    for (const auto codec : linebird::kRealCodecs)
        for (const auto rate : {8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0})
            for (const auto length : {1, 300, 1103, static_cast<int>(0.37 * rate)})
            {
                INFO(linebird::traitsOf(codec).choice << " at " << rate << " Hz, " << length << " samples");
                const auto tail = length == 300;
                const auto reference = rowsOf(codec, rate, length, 512, tail);
                LineSetup withTail;
                withTail.keepTail = tail;
                const auto end = length + tailSamples(withTail, rate);
                REQUIRE_FALSE(reference.empty());
                CHECK(reference.front().startSeconds == 0.0);
                CHECK(reference.back().endSeconds == Approx(static_cast<double>(end) / rate).margin(1e-6));
                for (size_t i = 1; i < reference.size(); ++i)
                    CHECK(reference[i].startSeconds == reference[i - 1].endSeconds);
                for (const auto block : {1, 7, 64, 4096})
                {
                    if (block == 1 && length > 2000)
                        continue;
                    INFO("blocks of " << block);
                    CHECK(sameRows(rowsOf(codec, rate, length, block, tail), reference));
                }
            }
}

namespace
{
std::vector<PacketRow> bufferedPackets(int block)
{
    constexpr double rate = 48000.0;
    constexpr int length = 30 * 48000;
    const auto voice = testaudio::speechLike(rate, length);
    juce::AudioBuffer<float> input(1, length);
    input.copyFrom(0, 0, voice.data(), length);
    LineSetup setup;
    setup.settings = {{"codec", static_cast<float>(linebird::CodecChoice::g711)}, {"jitter", 40.0f}};
    setup.seed = 17;
    setup.blockSize = block;
    auto rendered = renderBuffer(input, rate, setup);
    REQUIRE(rendered.has_value());
    return std::move(rendered->packets);
}
} // namespace

// Through the playout buffer a packet's row is where it played, so the rows move away from the
// packets' slots as the buffer adapts; they still tile the output.
TEST_CASE("through the playout buffer the packets' rows follow the playout and still tile the output")
{
    REQUIRE(linebird::codecmodule::load());
    const auto packets = bufferedPackets(512);
    REQUIRE(packets.size() > 1000);
    CHECK(packets.front().startSeconds == 0.0);
    CHECK(packets.back().endSeconds == Approx(30.0).margin(1e-6));
    double earliest = 1.0, latest = -1.0;
    int stretched = 0, squeezed = 0;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        INFO("row " << i << ", packet " << packets[i].record.index);
        CHECK(packets[i].endSeconds > packets[i].startSeconds);
        if (i > 0)
        {
            CHECK(packets[i].startSeconds == packets[i - 1].endSeconds);
            CHECK(packets[i].record.index > packets[i - 1].record.index);
            const auto moved = packets[i].startSeconds - packets[i].times.voiceSeconds;
            earliest = std::min(earliest, moved);
            latest = std::max(latest, moved);
        }
        stretched += packets[i].times.stretch > 1.0 ? 1 : 0;
        squeezed += packets[i].times.stretch < 1.0 ? 1 : 0;
        if (packets[i].record.fate == linebird::PacketFate::delivered)
            CHECK(packets[i].times.arrivedSeconds > packets[i].times.sentSeconds);
    }
    CHECK(latest - earliest > 0.005);
    CHECK(stretched > 0);
    CHECK(squeezed > 0);
}

TEST_CASE("through the playout buffer the packets' rows are the same at every block size")
{
    REQUIRE(linebird::codecmodule::load());
    const auto packets = bufferedPackets(512);
    for (const auto block : {64, 4096})
    {
        INFO("blocks of " << block);
        const auto again = bufferedPackets(block);
        REQUIRE(again.size() == packets.size());
        for (size_t i = 0; i < packets.size(); ++i)
        {
            CHECK(again[i].startSeconds == packets[i].startSeconds);
            CHECK(again[i].record.index == packets[i].record.index);
        }
    }
}

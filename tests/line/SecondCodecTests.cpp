// A call that crosses networks: the whole line with a second codec after the first, decoded and
// encoded again as a core network's transcoder does, with packets and a latency of its own.

#include "helpers/BandPower.h"
#include "helpers/Levels.h"
#include "line/Chain.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <numeric>

using namespace linebird;

namespace
{
constexpr double kRate = 48000.0;

// The second codec's packets: how many and their bytes.
struct SecondPackets : CodecPath::PacketListener
{
    void packetPassed(const CodecPath::PacketPass& pass) noexcept LINEBIRD_NONBLOCKING override
    {
        ++packets;
        bytes += pass.bytes;
    }

    juce::int64 packets = 0, bytes = 0;
};

struct Call
{
    Call(CodecChoice first, CodecChoice second, int type = lineprofile::internet, float dropouts = 0.0f)
    {
        const auto set = [this](Param param, float value)
        { settings.values[static_cast<size_t>(param)] = value; };
        set(Param::type, static_cast<float>(type));
        set(Param::codec, static_cast<float>(first));
        set(Param::bridge, static_cast<float>(second));
        set(Param::quality, 100.0f);
        set(Param::noise, 0.0f);
        set(Param::gate, 0.0f);
        set(Param::leveler, 0.0f);
        set(Param::speaker, 0.0f);
        set(Param::dropouts, dropouts);
        chain.prepare(kRate, settings);
        REQUIRE_FALSE(chain.awaitsRealCodecs(settings));
        chain.setSecondPacketListener(&secondPackets);
    }

    std::vector<float> run(std::vector<float> audio, int block = 512)
    {
        for (size_t start = 0; start < audio.size(); start += static_cast<size_t>(block))
            chain.process(audio.data() + start, nullptr,
                          static_cast<int>(std::min(audio.size() - start, static_cast<size_t>(block))),
                          settings, false, {});
        return audio;
    }

    LineSettings settings = LineSettings::defaults();
    Chain chain{17};
    SecondPackets secondPackets;
};

// The power above a frequency against the power below it, in dB, from the second half, past the
// line's start.
double aboveAgainstBelowDb(const std::vector<float>& audio, double split)
{
    const auto power = testing::powerAround(audio, kRate, split, audio.size() / 2);
    return 10.0 * std::log10((power.above + 1.0e-30) / (power.below + 1.0e-30));
}
// Where the status the line shows changes, read after every short block.
struct StatusChange
{
    int sample, status;
};
constexpr int kStatusBlock = 16;

std::vector<StatusChange> statusChanges(Call& call, const std::vector<float>& voice)
{
    std::vector<StatusChange> changes;
    int shown = linestatus::onCall;
    for (size_t start = 0; start + kStatusBlock <= voice.size(); start += kStatusBlock)
    {
        call.run({voice.begin() + static_cast<long>(start),
                  voice.begin() + static_cast<long>(start) + kStatusBlock},
                 kStatusBlock);
        const auto status = call.chain.readOuts.lineStatus.load();
        if (status != shown)
            changes.push_back({static_cast<int>(start), status});
        shown = status;
    }
    return changes;
}
} // namespace

TEST_CASE("a call that crosses to a second codec is heard through it: its band at the output, and its "
          "packets at its mode's bit rate")
{
    struct Case
    {
        CodecChoice first, second;
        int type;
    };
    // A wide-band first leg bridged to narrow band, the modelled line reaching a landline, and a
    // landline reaching a mobile, where the second codec's mode follows the quality control.
    const Case cases[] = {{CodecChoice::opus, CodecChoice::g711, lineprofile::internet},
                          {CodecChoice::amrWb, CodecChoice::g711, lineprofile::internet},
                          {CodecChoice::modelled, CodecChoice::g711, lineprofile::internet},
                          {CodecChoice::g711, CodecChoice::amrNb, lineprofile::mobile}};
    const auto noise = testaudio::whiteNoise(static_cast<int>(kRate * 2), 0.3f, 5);
    for (const auto& c : cases)
    {
        const auto& second = traitsOf(c.second);
        INFO(static_cast<int>(c.first) << " then " << second.choice);
        Call alone(c.first, CodecChoice::modelled, c.type);
        Call crossing(c.first, c.second, c.type);
        const auto aloneAbove = aboveAgainstBelowDb(alone.run(noise), 4000.0);
        const auto crossingAbove = aboveAgainstBelowDb(crossing.run(noise), 4000.0);
        CAPTURE(aloneAbove, crossingAbove);
        CHECK(crossing.chain.playsSecondCodec());
        if (c.type == lineprofile::internet)
            CHECK(aloneAbove > -25.0);
        // The codec stops everything above 4 kHz; what is left there is the far end's loudspeaker's
        // harmonics of the voice below it, some 55 dB down.
        CHECK(crossingAbove < -50.0);

        // Every 20 ms of the call is one of the second codec's packets, its bytes the mode's rate.
        const auto& packets = crossing.secondPackets;
        const auto seconds = static_cast<double>(noise.size()) / kRate;
        CHECK(std::abs(static_cast<double>(packets.packets) - seconds / 0.02) <= 2.0);
        CHECK(packets.packets == crossing.chain.secondCodecPackets().packets);
        const auto packetSeconds =
            static_cast<double>(packets.packets) * second.frameSamples / second.sampleRate;
        const auto speechBitsPerSecond = (8.0 * static_cast<double>(packets.bytes) -
                                          second.headerBits * static_cast<double>(packets.packets)) /
                                         packetSeconds;
        const auto modeRate = second.modes[static_cast<size_t>(modeForQuality(second, 1.0f))].bitsPerSecond;
        CHECK(speechBitsPerSecond >= modeRate);
        CHECK(speechBitsPerSecond < modeRate + 8.0 / 0.02);
    }
}

TEST_CASE(
    "the second codec's latency adds to the first's, and the voice and the dry path come out at the sum")
{
    // G.711 codes the waveform itself, so the coded voice's best match lies at the path's delay.
    const auto voice = testaudio::speechLike(kRate, static_cast<int>(kRate));
    for (const auto first : {CodecChoice::modelled, CodecChoice::g711, CodecChoice::amrNb, CodecChoice::opus})
        for (const auto second : {CodecChoice::g711, CodecChoice::g729, CodecChoice::speex})
        {
            INFO(static_cast<int>(first) << " then " << traitsOf(second).choice);
            Call alone(first, CodecChoice::modelled);
            Call crossing(first, second);
            CodecPath secondAlone(1);
            secondAlone.prepare(kRate, 256);
            const auto secondLatency = secondAlone.latencyOf(second, {});
            CHECK(crossing.chain.latency() == alone.chain.latency() + secondLatency);
            CHECK(crossing.chain.latencyFor(crossing.settings) == crossing.chain.latency());

            if (second != CodecChoice::g711)
                continue;
            const auto aloneLag = testing::bestLag(voice, alone.run(voice), 0, 4000);
            const auto crossingLag = testing::bestLag(voice, crossing.run(voice), 0, 4000);
            if (first == CodecChoice::modelled || first == CodecChoice::g711)
                CHECK(crossingLag - aloneLag == secondLatency);
            else
                CHECK(std::abs(crossingLag - aloneLag - secondLatency) <= 2);

            crossing.settings.values[static_cast<size_t>(Param::mix)] = 0.0f;
            const auto dry = crossing.run(voice);
            const auto latency = static_cast<size_t>(crossing.chain.latency());
            CHECK(std::equal(voice.begin(), voice.end() - static_cast<long>(latency),
                             dry.begin() + static_cast<long>(latency)));
        }
}

TEST_CASE("the first codec's link loses the packets and the second's stays good, whatever the dropouts; the "
          "status shown is heard as late as the second codec delays the voice")
{
    Call alone(CodecChoice::amrNb, CodecChoice::modelled, lineprofile::mobile, 100.0f);
    Call crossing(CodecChoice::amrNb, CodecChoice::g711, lineprofile::mobile, 100.0f);
    const auto voice = testaudio::speechLike(kRate, static_cast<int>(4 * kRate));
    const auto aloneChanges = statusChanges(alone, voice);
    const auto crossingChanges = statusChanges(crossing, voice);
    const auto secondLatency = crossing.chain.latency() - alone.chain.latency();
    REQUIRE(aloneChanges.size() >= 4);
    REQUIRE(crossingChanges.size() == aloneChanges.size());
    for (size_t i = 0; i < aloneChanges.size(); ++i)
    {
        CHECK(crossingChanges[i].status == aloneChanges[i].status);
        CHECK(std::abs(crossingChanges[i].sample - aloneChanges[i].sample - secondLatency) <= kStatusBlock);
    }

    const auto& first = crossing.chain.codecPackets();
    CHECK(first.concealed > 0);
    CHECK(first.concealed == alone.chain.codecPackets().concealed);
    CHECK(first.lost == alone.chain.codecPackets().lost);
    const auto& second = crossing.chain.secondCodecPackets();
    CHECK(second.packets > 0);
    CHECK(second.concealed == 0);
    CHECK(second.damaged == 0);
}

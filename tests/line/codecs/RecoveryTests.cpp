// In-band recovery at the codec: an Opus packet told of loss carries a coarser copy of the one
// before, from which a lost packet is rebuilt far closer to the loss-free call than concealment
// comes; of two lost in a row the second is rebuilt from the third and the first concealed.

#include "line/codecs/CodecModule.h"
#include "line/codecs/VoiceCodec.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <set>
#include <vector>

using namespace linebird;

namespace
{
constexpr float kExpectedLoss = 0.2f;
constexpr double kSeconds = 6.0;

using Packet = std::vector<std::uint8_t>;

struct Coded
{
    std::vector<Packet> packets;
    std::vector<std::int16_t> clean; // every packet decoded
};

std::unique_ptr<VoiceCodec> madeCodec(CodecChoice choice)
{
    auto codec = makeVoiceCodec(choice);
    codec->prepare();
    return codec;
}

Coded coded(CodecChoice choice, int mode, bool recovery)
{
    const auto& traits = traitsOf(choice);
    const auto frame = static_cast<size_t>(traits.frameSamples);
    const auto voice =
        testaudio::speechLike(traits.sampleRate, static_cast<int>(kSeconds * traits.sampleRate));
    auto encoder = madeCodec(choice), decoder = madeCodec(choice);
    encoder->setMode(mode);
    encoder->setRecovery(recovery, kExpectedLoss);
    Coded result;
    result.clean.resize(voice.size() / frame * frame);
    std::vector<std::int16_t> input(frame);
    for (size_t at = 0; at + frame <= voice.size(); at += frame)
    {
        for (size_t i = 0; i < frame; ++i)
            input[i] = static_cast<std::int16_t>(std::lrint(voice[at + i] * 32767.0f));
        Packet packet(static_cast<size_t>(traits.largestPacket));
        packet.resize(static_cast<size_t>(encoder->encode(input.data(), packet.data())));
        decoder->decode(packet.data(), static_cast<int>(packet.size()), result.clean.data() + at);
        result.packets.push_back(std::move(packet));
    }
    return result;
}

// The call heard with the packets `lost` missing, each concealed or, where the packet after it came,
// rebuilt from that one when `recovering`.
std::vector<std::int16_t> heard(CodecChoice choice, const Coded& call, const std::set<size_t>& lost,
                                bool recovering, int& recovered)
{
    const auto frame = static_cast<size_t>(traitsOf(choice).frameSamples);
    auto decoder = madeCodec(choice);
    std::vector<std::int16_t> out(call.clean.size());
    for (size_t k = 0; k < call.packets.size(); ++k)
    {
        auto* samples = out.data() + k * frame;
        const auto& packet = call.packets[k];
        if (lost.count(k) == 0)
            decoder->decode(packet.data(), static_cast<int>(packet.size()), samples);
        else if (const auto next = k + 1;
                 recovering && next < call.packets.size() && lost.count(next) == 0 &&
                 decoder->recover(call.packets[next].data(), static_cast<int>(call.packets[next].size()),
                                  samples))
            ++recovered;
        else
            decoder->conceal(samples);
    }
    return out;
}

// Signal to error against the loss-free call over the packets `at`, in dB.
double snrOver(const Coded& call, const std::vector<std::int16_t>& out, const std::set<size_t>& at,
               size_t frame)
{
    double signal = 0.0, error = 0.0;
    for (const auto k : at)
        for (size_t i = k * frame; i < (k + 1) * frame; ++i)
        {
            const auto clean = static_cast<double>(call.clean[i]);
            signal += clean * clean;
            error += (out[i] - clean) * (out[i] - clean);
        }
    return 10.0 * std::log10(signal / std::max(error, 1.0));
}

// Packets well into the syllables, where concealment has voice to lose: one in every seven.
std::set<size_t> voicedPackets(const Coded& call, size_t frame, size_t every)
{
    std::set<size_t> picked;
    for (size_t k = 10; k + 3 < call.packets.size(); k += every)
    {
        double energy = 0.0;
        for (size_t i = k * frame; i < (k + 1) * frame; ++i)
            energy += static_cast<double>(call.clean[i]) * call.clean[i];
        if (std::sqrt(energy / static_cast<double>(frame)) > 1000.0)
            picked.insert(k);
    }
    return picked;
}
} // namespace

// Opus 1.3's encoder spends bits on the copy only above a bit rate that falls as the loss it is told
// of grows: at the 20 % told here, from the 24 kbit/s mode up; the slower modes carry none at any
// loss.
TEST_CASE("a lost Opus packet is rebuilt from the next one, closer to the loss-free call than concealment")
{
    REQUIRE(codecmodule::load());
    const auto choice = CodecChoice::opus;
    const auto& traits = traitsOf(choice);
    REQUIRE(traits.recoversFromNext);
    const auto frame = static_cast<size_t>(traits.frameSamples);
    for (int mode = 0; mode < static_cast<int>(traits.modes.size()); ++mode)
    {
        const auto& named = traits.modes[static_cast<size_t>(mode)];
        INFO(named.name);
        const auto call = coded(choice, mode, true);
        const auto carries = named.bitsPerSecond >= 24000;

        const auto lost = voicedPackets(call, frame, 7);
        REQUIRE(lost.size() > 20);
        int recovered = 0, none = 0;
        const auto concealedSnr = snrOver(call, heard(choice, call, lost, false, none), lost, frame);
        const auto recoveredSnr = snrOver(call, heard(choice, call, lost, true, recovered), lost, frame);
        INFO("single losses: " << recovered << " of " << lost.size() << " rebuilt, " << recoveredSnr
                               << " dB against " << concealedSnr << " dB concealed");
        if (!carries)
        {
            CHECK(recovered == 0);
            continue;
        }
        CHECK(recovered >= static_cast<int>(lost.size()) * 9 / 10);
        CHECK(recoveredSnr > concealedSnr + 3.0);

        // Two in a row: the first concealed, the second rebuilt from the third.
        std::set<size_t> pairs, seconds;
        for (const auto k : voicedPackets(call, frame, 9))
        {
            pairs.insert({k, k + 1});
            seconds.insert(k + 1);
        }
        int secondsRecovered = 0;
        const auto bothConcealed = snrOver(call, heard(choice, call, pairs, false, none), seconds, frame);
        const auto secondRecovered =
            snrOver(call, heard(choice, call, pairs, true, secondsRecovered), seconds, frame);
        INFO("pairs: " << secondsRecovered << " of " << seconds.size() << " seconds rebuilt, "
                       << secondRecovered << " dB against " << bothConcealed << " dB concealed");
        CHECK(secondsRecovered >= static_cast<int>(seconds.size()) * 8 / 10);
        CHECK(secondRecovered > bothConcealed + 1.0);
    }
}

TEST_CASE("a packet without a copy of the one before rebuilds nothing, and a codec without recovery none")
{
    REQUIRE(codecmodule::load());
    const auto plain = coded(CodecChoice::opus, 6, false);
    auto decoder = madeCodec(CodecChoice::opus);
    std::vector<std::int16_t> samples(static_cast<size_t>(traitsOf(CodecChoice::opus).frameSamples), 7);
    const auto before = samples;
    for (const auto& packet : plain.packets)
        CHECK_FALSE(decoder->recover(packet.data(), static_cast<int>(packet.size()), samples.data()));
    CHECK(samples == before);

    for (const auto codec : kRealCodecs)
    {
        if (traitsOf(codec).recoversFromNext)
            continue;
        INFO(traitsOf(codec).choice);
        const auto call = coded(codec, 0, true);
        auto other = madeCodec(codec);
        std::vector<std::int16_t> out(static_cast<size_t>(traitsOf(codec).frameSamples));
        CHECK_FALSE(
            other->recover(call.packets[5].data(), static_cast<int>(call.packets[5].size()), out.data()));
    }
}

// Silence suppression through the codec path: speech in bursts over a low, steady background. With
// DTX on, a codec that has it stops sending in the pauses and the far end plays its comfort noise
// there, at about the background's level, while speech comes through as without DTX from its
// second packet on; a codec without DTX plays exactly as with it off.

#include "helpers/Levels.h"
#include "line/codecs/CodecModule.h"
#include "line/codecs/CodecPath.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace linebird;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kRun = 256;
constexpr double kLeadIn = 1.0, kSpeech = 1.2, kPause = 1.8;
constexpr int kBursts = 4;
// Where a pause is measured: past the codecs' hangovers (a VAD holds on for a while after speech)
// and short of the next burst.
constexpr double kSettle = 0.5, kBeforeNext = 0.05;
constexpr float kBackgroundDb = -50.0f;
// A frame-type byte and the descriptor's 39 bits.
constexpr int kAmrNbDescriptorBytes = 6;

size_t samplesOf(double seconds)
{
    return static_cast<size_t>(std::lrint(seconds * kRate));
}

double burstStart(int burst)
{
    return kLeadIn + burst * (kSpeech + kPause);
}

// White noise band-limited to a telephone's band, steady, at kBackgroundDb RMS.
std::vector<float> background(size_t samples)
{
    auto noise = testaudio::whiteNoise(static_cast<int>(samples), 1.0f, 29);
    juce::dsp::IIR::Filter<float> highPass(juce::dsp::IIR::Coefficients<float>::makeHighPass(kRate, 300.0f));
    juce::dsp::IIR::Filter<float> lowPass(juce::dsp::IIR::Coefficients<float>::makeLowPass(kRate, 3400.0f));
    for (auto& s : noise)
        s = lowPass.processSample(highPass.processSample(s));
    const auto gain = juce::Decibels::decibelsToGain(kBackgroundDb) /
                      static_cast<float>(testing::rms(noise.data(), static_cast<int>(noise.size())));
    for (auto& s : noise)
        s *= gain;
    return noise;
}

// Bursts of speech between pauses, over the background throughout.
std::vector<float> speechWithPauses()
{
    auto call = background(samplesOf(burstStart(kBursts) + kPause));
    const auto speech = testaudio::speechLike(kRate, static_cast<int>(samplesOf(kSpeech)));
    for (int burst = 0; burst < kBursts; ++burst)
    {
        const auto at = samplesOf(burstStart(burst));
        for (size_t i = 0; i < speech.size(); ++i)
            call[at + i] += speech[i];
    }
    return call;
}

struct Records final : CodecPath::PacketListener
{
    void packetPassed(const CodecPath::PacketPass& pass) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(records.push_back(pass.record); bytes.push_back(pass.bytes);)
    }
    std::vector<PacketRecord> records;
    std::vector<int> bytes;
};

struct Call
{
    std::vector<float> output;
    std::vector<PacketRecord> records;
    std::vector<int> bytes;
    CodecPath::Counts counts;
    CodecPath::Slots slots;
    int latency = 0;
};

Call callThrough(CodecChoice codec, bool dtx, const std::vector<float>& input, float dropouts = 0.0f)
{
    CodecPath path(77);
    path.prepare(kRate, kRun);
    REQUIRE(path.prepareCodecs());
    Records records;
    path.setPacketListener(&records);
    path.select(codec, 0.6f);
    path.setDtx(dtx);
    path.setDropouts(dropouts);
    auto audio = input;
    for (size_t at = 0; at < audio.size(); at += kRun)
        path.processRun(audio.data() + at, static_cast<int>(std::min(audio.size() - at, size_t{kRun})));
    return {audio, records.records, records.bytes, path.counts(), path.slots(), path.latency()};
}

// The level of the output heard over an input stretch.
double levelOver(const Call& call, double from, double to)
{
    const auto shift = static_cast<size_t>(call.latency);
    return testing::rmsDbBetween(call.output, samplesOf(from) + shift, samplesOf(to) + shift);
}

// Where in the input packet k's voice lies, in seconds.
double packetStart(const Call& call, size_t k)
{
    return (static_cast<double>(k) * call.slots.samplesPerPacket - call.slots.offset) / kRate;
}

bool inPause(double start, double end)
{
    for (int burst = 0; burst <= kBursts; ++burst)
    {
        const auto pauseStart = burst == 0 ? 0.0 : burstStart(burst - 1) + kSpeech;
        if (start >= pauseStart + kSettle && end <= burstStart(burst) - kBeforeNext)
            return true;
    }
    return false;
}

bool inSpeech(double start, double end)
{
    for (int burst = 0; burst < kBursts; ++burst)
        if (start >= burstStart(burst) + 0.04 && end <= burstStart(burst) + kSpeech)
            return true;
    return false;
}

struct PacketShares
{
    int pausePackets = 0, pauseUnsent = 0, speechPackets = 0, speechUnsent = 0;
};

PacketShares sharesOf(const Call& call)
{
    PacketShares shares;
    for (size_t k = 0; k < call.records.size(); ++k)
    {
        const auto start = packetStart(call, k), end = packetStart(call, k + 1);
        const auto unsent = call.records[k].fate == PacketFate::unsent ? 1 : 0;
        if (inPause(start, end))
        {
            ++shares.pausePackets;
            shares.pauseUnsent += unsent;
        }
        else if (inSpeech(start, end))
        {
            ++shares.speechPackets;
            shares.speechUnsent += unsent;
        }
    }
    return shares;
}
} // namespace

TEST_CASE("with DTX a codec stops sending in the pauses, its comfort noise near the background, speech "
          "clipped by a packet at most")
{
    REQUIRE(codecmodule::load());
    const auto input = speechWithPauses();
    for (const auto codec : kRealCodecs)
    {
        const auto& traits = traitsOf(codec);
        if (!traits.hasDtx)
            continue;
        INFO(traits.choice);
        const auto plain = callThrough(codec, false, input);
        const auto suppressed = callThrough(codec, true, input);

        CHECK(plain.counts.unsent == 0);
        CHECK(suppressed.counts.unsent == std::count_if(suppressed.records.begin(), suppressed.records.end(),
                                                        [](const auto& r)
                                                        { return r.fate == PacketFate::unsent; }));
        // Silence descriptors, and a VAD's second thoughts, keep some packets of a pause sent.
        const auto shares = sharesOf(suppressed);
        INFO("unsent in the pauses " << shares.pauseUnsent << " of " << shares.pausePackets);
        CHECK(shares.pauseUnsent >= shares.pausePackets * 3 / 4);
        CHECK(shares.speechUnsent == 0);

        for (int burst = 0; burst < kBursts; ++burst)
        {
            INFO("burst " << burst);
            const auto from = burstStart(burst) + kSpeech + kSettle;
            const auto to = burstStart(burst + 1) - kBeforeNext;
            const auto background = testing::rmsDbBetween(input, samplesOf(from), samplesOf(to));
            CHECK(std::abs(levelOver(suppressed, from, to) - background) < 6.0);

            // From the onset's second packet on, the voice is as loud as without DTX.
            const auto onset = burstStart(burst);
            for (int j = 1; j < 6; ++j)
            {
                INFO("20 ms from " << 20 * j << " ms after the onset");
                const auto plainLevel = levelOver(plain, onset + 0.02 * j, onset + 0.02 * (j + 1));
                CHECK(levelOver(suppressed, onset + 0.02 * j, onset + 0.02 * (j + 1)) > plainLevel - 6.0);
            }
        }
    }
}

TEST_CASE("a codec without DTX sends every packet and plays as ever when DTX is asked for")
{
    REQUIRE(codecmodule::load());
    const auto input = speechWithPauses();
    for (const auto codec : kRealCodecs)
    {
        if (traitsOf(codec).hasDtx)
            continue;
        INFO(traitsOf(codec).choice);
        const auto asked = callThrough(codec, true, input);
        CHECK(asked.counts.unsent == 0);
        CHECK(asked.output == callThrough(codec, false, input).output);
    }
}

// The channel steps once a packet whether it is sent or not, so DTX moves no packet's link; what
// is not sent can be neither lost nor damaged, and the status shows the call going on. Over a poor
// radio link a silence descriptor, all of it class A, may fail the receiver's check.
TEST_CASE("an unsent packet meets no link, and every packet meets the link it met without DTX")
{
    REQUIRE(codecmodule::load());
    const auto input = speechWithPauses();
    for (const auto codec : {CodecChoice::amrNb, CodecChoice::opus})
    {
        INFO(traitsOf(codec).choice);
        const auto plain = callThrough(codec, false, input, 0.6f);
        const auto suppressed = callThrough(codec, true, input, 0.6f);
        REQUIRE(plain.records.size() == suppressed.records.size());
        int unsentOverBadLinks = 0, unsentOverLostLinks = 0, badDescriptors = 0;
        for (size_t k = 0; k < plain.records.size(); ++k)
        {
            const auto& record = suppressed.records[k];
            CHECK(record.link == plain.records[k].link);
            badDescriptors +=
                suppressed.bytes[k] == kAmrNbDescriptorBytes && record.hit == PacketHit::classA ? 1 : 0;
            if (record.fate != PacketFate::unsent)
                continue;
            unsentOverBadLinks += record.link != LinkState::good ? 1 : 0;
            unsentOverLostLinks += record.link == LinkState::lost ? 1 : 0;
            CHECK_FALSE(record.concealed);
            CHECK(record.hit == PacketHit::none);
            CHECK(statusHeardIn(record) == linestatus::onCall);
        }
        CHECK(unsentOverBadLinks > 10);
        CHECK(suppressed.counts.lost == plain.counts.lost - unsentOverLostLinks);
        CHECK((badDescriptors > 0) == (codec == CodecChoice::amrNb));
    }
}

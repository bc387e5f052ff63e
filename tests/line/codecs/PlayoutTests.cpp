// A call across a jumpy packet network: the delays the packets meet against what the network's
// model promises, and the far end's playout buffer waiting for them, stretching and squeezing the
// voice, and keeping up with a sender whose clock runs apart.

#include "line/codecs/CodecModule.h"
#include "line/codecs/CodecPath.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace linebird;

namespace
{
struct Played
{
    PacketRecord record;
    CodecPath::PacketTiming timing;
};

struct Listener final : CodecPath::PacketListener
{
    void packetPassed(const CodecPath::PacketPass& pass) noexcept LINEBIRD_NONBLOCKING override
    {
        LINEBIRD_UNCHECKED_CALL(packets.push_back({pass.record, pass.timing});)
    }
    std::vector<Played> packets;
};

struct Call
{
    std::vector<float> output;
    std::vector<Played> packets;
    std::vector<double> bufferDelay; // ms, a value a packet
    CodecPath::Counts counts;
};

using NetworkAt = std::function<CodecPath::Network(double seconds)>;

struct CallSetup
{
    float quality = 0.6f, dropouts = 0.0f;
    std::optional<LinkState> heldLink;
};

// The voice through one codec over a network that may change as the call goes on.
Call callOver(CodecChoice codec, const std::vector<float>& input, double rate, const NetworkAt& network,
              int block = 512, juce::int64 seed = 5, const CallSetup& setup = {})
{
    CodecPath path(seed);
    path.prepare(rate, block);
    REQUIRE(path.prepareCodecs());
    path.setDropouts(setup.dropouts);
    path.holdLink(setup.heldLink);
    Listener listener;
    path.setPacketListener(&listener);
    path.setNetwork(network(0.0));
    path.select(codec, setup.quality);
    Call call;
    call.output = input;
    for (size_t at = 0; at < input.size(); at += static_cast<size_t>(block))
    {
        const auto count = static_cast<int>(std::min(input.size() - at, static_cast<size_t>(block)));
        path.setNetwork(network(static_cast<double>(at) / rate));
        const auto before = listener.packets.size();
        path.processRun(call.output.data() + at, count);
        for (auto k = before; k < listener.packets.size(); ++k)
            call.bufferDelay.push_back(1000.0 * path.bufferDelay() / rate);
    }
    call.packets = std::move(listener.packets);
    call.counts = path.counts();
    return call;
}

NetworkAt steady(float jitterMs, float driftPpm = 0.0f, bool recovery = false)
{
    return [=](double) { return CodecPath::Network{jitterMs, driftPpm, recovery}; };
}

// The share of a correlated sequence's values below a level strays from its expectation by about
// sqrt(p (1 - p) / n) for n values that were independent; the copula's correlation of 0.9 leaves
// about n (1 - 0.9) / (1 + 0.9) of them, so that many are counted.
double effectiveCount(size_t values)
{
    return static_cast<double>(values) * (1.0 - NetworkDelay::kCorrelation) /
           (1.0 + NetworkDelay::kCorrelation);
}

int lateIn(const std::vector<Played>& packets)
{
    return static_cast<int>(std::count_if(packets.begin(), packets.end(),
                                          [](const Played& p) { return p.record.hit == PacketHit::late; }));
}
} // namespace

TEST_CASE("the network's delays keep their promised distribution, the buffer waits for all but about 2 % of "
          "them, and packets that overtake others play in their turn")
{
    REQUIRE(codecmodule::load());
    constexpr double rate = 8000.0;
    const auto input = testaudio::speechLike(rate, static_cast<int>(rate * 20 * 60));
    for (const float jitter : {10.0f, 40.0f})
    {
        INFO("jitter " << jitter << " ms");
        const auto call = callOver(CodecChoice::g711, input, rate, steady(jitter));
        std::vector<double> delays;
        int overtakersPlayed = 0;
        double latestArrival = 0.0;
        for (const auto& played : call.packets)
        {
            const auto& timing = played.timing;
            if (!std::isfinite(timing.arrivedAt))
                continue;
            delays.push_back((timing.arrivedAt - timing.sentAt) / rate * 1000.0);
            overtakersPlayed +=
                timing.arrivedAt < latestArrival && played.record.fate == PacketFate::delivered;
            latestArrival = std::max(latestArrival, timing.arrivedAt);
        }
        REQUIRE(delays.size() > 59000);
        const auto n = effectiveCount(delays.size());
        for (const double p : {0.5, 0.9, 0.99})
        {
            const auto promised = NetworkDelay::quantile(p, jitter);
            const auto below =
                std::count_if(delays.begin(), delays.end(), [&](double d) { return d <= promised; });
            INFO("share within " << promised << " ms, promised " << p);
            CHECK(static_cast<double>(below) / static_cast<double>(delays.size()) ==
                  Approx(p).margin(4.0 * std::sqrt(p * (1.0 - p) / n)));
        }
        const auto lateShare = lateIn(call.packets) / static_cast<double>(call.packets.size());
        CHECK(lateShare > 0.002);
        CHECK(lateShare < 0.04);
        CHECK(call.counts.reordered > 100);
        CHECK(overtakersPlayed > 100);
        for (size_t k = 1; k < call.packets.size(); ++k)
            REQUIRE(call.packets[k].record.index == call.packets[k - 1].record.index + 1);
    }
}

TEST_CASE("the buffer's delay rises within a second of the network getting jumpy and falls back over several "
          "seconds once it calms")
{
    REQUIRE(codecmodule::load());
    constexpr double rate = 16000.0;
    const auto input = testaudio::speechLike(rate, static_cast<int>(rate * 70));
    const NetworkAt jump = [](double t) {
        return CodecPath::Network{t >= 20.0 && t < 40.0 ? 60.0f : 5.0f, 0.0f, false};
    };
    const auto call = callOver(CodecChoice::opus, input, rate, jump);
    const auto delayAt = [&call](double seconds)
    { return call.bufferDelay[static_cast<size_t>(seconds * 50.0)]; };
    // The delays 98 % of the packets keep within, and the two packets the buffer keeps in hand.
    const auto calm = NetworkDelay::quantile(0.98, 5.0) + 40.0,
               jumpy = NetworkDelay::quantile(0.98, 60.0) + 40.0;
    INFO("aims " << calm << " and " << jumpy << " ms; delays " << delayAt(19.9) << ", " << delayAt(21.0)
                 << ", " << delayAt(39.9) << ", " << delayAt(41.0) << ", " << delayAt(50.0) << " ms");
    CHECK(delayAt(19.9) < calm + 40.0);
    CHECK(delayAt(21.0) > 0.5 * jumpy);
    CHECK(delayAt(41.0) > 0.5 * delayAt(39.9));
    CHECK(delayAt(50.0) < calm + 40.0);
}

TEST_CASE("stretching and squeezing keep a steady tone's pitch within 1 % and add no click")
{
    REQUIRE(codecmodule::load());
    constexpr double rate = 48000.0, tone = 220.0;
    const auto input = testaudio::sine(tone, rate, static_cast<int>(rate * 30), 0.3f);
    const NetworkAt jumps = [](double t) {
        return CodecPath::Network{std::fmod(t, 10.0) < 5.0 ? 2.0f : 50.0f, 0.0f, false};
    };
    const auto call = callOver(CodecChoice::opus, input, rate, jumps);

    // Where the buffer stretched or squeezed a run of packets, none of them concealed, the tone's
    // period in the output from its rising zero crossings, and the largest step between samples.
    const auto concealedNear = [&call](size_t k)
    {
        return std::any_of(call.packets.begin() + static_cast<std::ptrdiff_t>(k) - 1,
                           call.packets.begin() + static_cast<std::ptrdiff_t>(k) + 6,
                           [](const Played& p) { return p.record.concealed; });
    };
    int runsMeasured = 0;
    float largestStep = 0.0f;
    for (size_t k = 1; k + 6 < call.packets.size(); ++k)
    {
        const auto& run = call.packets[k];
        const auto stretch = run.timing.playedFor / (rate / 50.0);
        if (std::abs(stretch - 1.0) < 0.05 || concealedNear(k))
            continue;
        const auto from = static_cast<size_t>(run.timing.playedAt + 0.01 * rate);
        const auto to = static_cast<size_t>(call.packets[k + 5].timing.playedAt);
        if (to <= from || to >= call.output.size())
            continue;
        std::vector<double> crossings;
        for (auto i = from + 1; i < to; ++i)
        {
            largestStep = std::max(largestStep, std::abs(call.output[i] - call.output[i - 1]));
            if (call.output[i - 1] < 0.0f && call.output[i] >= 0.0f)
                crossings.push_back(static_cast<double>(i) -
                                    call.output[i] / (call.output[i] - call.output[i - 1]));
        }
        if (crossings.size() < 10)
            continue;
        const auto period =
            (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
        INFO("packet " << run.record.index << " stretched " << stretch);
        CHECK(rate / period == Approx(tone).epsilon(0.01));
        ++runsMeasured;
        k += 5;
    }
    CHECK(runsMeasured > 20);

    // Against the tone's own largest step, with room for the codec's noise: a seam would jump by
    // a good part of the amplitude.
    const auto toneStep = 0.3 * 2.0 * 3.14159265 * tone / rate;
    CHECK(largestStep < 2.0 * toneStep);
    CHECK(std::abs(call.counts.stretched) > 0.05 * rate);
}

TEST_CASE(
    "with the ends' clocks 50 ppm apart either way, the buffer keeps up for ten minutes without running dry "
    "for more than a packet")
{
    REQUIRE(codecmodule::load());
    constexpr double rate = 16000.0;
    const auto input = testaudio::speechLike(rate, static_cast<int>(rate * 600));
    for (const float drift : {50.0f, -50.0f})
    {
        INFO("drift " << drift << " ppm");
        const auto call = callOver(CodecChoice::g722, input, rate, steady(0.0f, drift));
        int lateRun = 0, longestLateRun = 0;
        for (const auto& played : call.packets)
        {
            lateRun = played.record.hit == PacketHit::late ? lateRun + 1 : 0;
            longestLateRun = std::max(longestLateRun, lateRun);
        }
        CHECK(longestLateRun <= 1);
        // The sender ends 30 ms ahead or behind; the buffer took that up and kept its delay.
        const auto waited = [&call](size_t k)
        { return (call.packets[k].timing.playedAt - call.packets[k].timing.sentAt) / rate * 1000.0; };
        const auto last = call.packets.size() - 1;
        CHECK((call.packets[last].timing.sentAt - call.packets[50].timing.sentAt) / rate -
                  static_cast<double>(last - 50) / 50.0 ==
              Approx(-drift * 1e-6 * 600.0).margin(0.002));
        CHECK(waited(last) == Approx(waited(50)).margin(25.0));
        CHECK(call.counts.stretched * drift < 0.0);
        const auto [least, most] = std::minmax_element(call.bufferDelay.begin() + 50, call.bufferDelay.end());
        CHECK(*least >= 10.0);
        CHECK(*most < 80.0);
    }
}

TEST_CASE("through the playout buffer the voice is the same at every block size")
{
    REQUIRE(codecmodule::load());
    constexpr double rate = 44100.0;
    const auto input = testaudio::speechLike(rate, static_cast<int>(rate * 12));
    for (const auto& network :
         {steady(30.0f), steady(0.0f, 20.0f), steady(0.0f, 0.0f, true), steady(30.0f, 20.0f, true)})
    {
        const auto reference = callOver(CodecChoice::speex, input, rate, network, 512).output;
        for (const int block : {7, 77, 4096})
        {
            INFO("block " << block << " " << network(0).jitterMs << " " << network(0).driftPpm);
            CHECK((callOver(CodecChoice::speex, input, rate, network, block).output == reference));
        }
    }
}

namespace
{
// A voice that never pauses: Opus only spends bits on a copy of a packet its encoder hears as
// speech.
std::vector<float> unbrokenVoice(double rate, int samples)
{
    std::vector<float> voice(static_cast<size_t>(samples));
    for (size_t i = 0; i < voice.size(); ++i)
    {
        const auto t = static_cast<double>(i) / rate;
        const auto pitch = 140.0 * (1.0 + 0.1 * std::sin(2.0 * 3.14159265 * 0.7 * t));
        double sample = 0.0;
        for (int harmonic = 1; harmonic <= 20; ++harmonic)
            sample += std::sin(2.0 * 3.14159265 * pitch * harmonic * t) / harmonic;
        voice[i] = static_cast<float>(0.1 * sample * (0.6 + 0.4 * std::sin(2.0 * 3.14159265 * 3.0 * t)));
    }
    return voice;
}
} // namespace

TEST_CASE("with in-band recovery an Opus call rebuilds a single lost packet from the next one and conceals "
          "the rest of a longer loss")
{
    REQUIRE(codecmodule::load());
    constexpr double rate = 16000.0;
    const auto input = unbrokenVoice(rate, static_cast<int>(rate * 120));
    const CallSetup lossy{1.0f, 0.15f, std::nullopt}, clean{1.0f, 0.15f, LinkState::good};
    const auto call = callOver(CodecChoice::opus, input, rate, steady(0.0f, 0.0f, true), 512, 5, lossy);
    const auto reference = callOver(CodecChoice::opus, input, rate, steady(0.0f, 0.0f, true), 512, 5, clean);

    // How far a packet's stretch of the output lies from the loss-free call's, in dB.
    const auto errorDb = [&](const Played& played)
    {
        double difference = 0.0, signal = 0.0;
        const auto from = static_cast<size_t>(played.timing.playedAt);
        for (auto i = from; i < from + static_cast<size_t>(played.timing.playedFor) && i < call.output.size();
             ++i)
        {
            difference += std::pow(call.output[i] - reference.output[i], 2.0);
            signal += std::pow(reference.output[i], 2.0);
        }
        return 10.0 * std::log10((difference + 1e-12) / (signal + 1e-12));
    };
    // The first packet of each loss: rebuilt when the one after it came, concealed when not.
    double rebuiltError = 0.0, concealedError = 0.0;
    int single = 0, rebuilt = 0, concealed = 0;
    for (size_t k = 1; k + 1 < call.packets.size(); ++k)
    {
        const auto& played = call.packets[k];
        if (played.record.fate != PacketFate::lost || call.packets[k - 1].record.concealed)
            continue;
        if (!call.packets[k + 1].record.concealed)
        {
            ++single;
            if (played.record.rebuilt)
            {
                rebuiltError += errorDb(played);
                ++rebuilt;
            }
        }
        else
        {
            CHECK(played.record.concealed);
            concealedError += errorDb(played);
            ++concealed;
        }
    }
    REQUIRE(single > 15);
    REQUIRE(concealed > 5);
    INFO("rebuilt " << rebuilt << " of " << single << " at " << rebuiltError / rebuilt << " dB, concealed "
                    << concealed << " at " << concealedError / concealed << " dB");
    // Opus codes a copy only of what its encoder takes for active speech, so not every next packet
    // carries one.
    CHECK(rebuilt > 0.4 * single);
    CHECK(rebuiltError / rebuilt < -5.0);
    CHECK(rebuiltError / rebuilt < concealedError / concealed - 6.0);
}

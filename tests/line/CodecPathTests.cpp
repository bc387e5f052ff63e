// The real codecs' path alone: that it is the codec, what it lets through, how late, and what a
// lost or damaged packet becomes.

#include "line/CodecPath.h"
#include "line/RealFft.h"
#include "shared/Signals.h"

#include <catch2/catch.hpp>
#include <gsm.h>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include <cmath>
#include <numeric>

using namespace linebird;

namespace
{
constexpr RealCodec kCodecs[] = {RealCodec::g711, RealCodec::gsm};
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// Every packet as it passed: what went into the encoder, what reached the decoder, what came out.
struct Packets : CodecPath::PacketListener
{
    void packetPassed(const std::int16_t* in, const std::uint8_t* packet, int bytes, bool wasLost,
                      const std::int16_t* out) noexcept override
    {
        const auto frame = static_cast<size_t>(samplesPerPacket);
        input.insert(input.end(), in, in + frame);
        sent.emplace_back(packet, packet + bytes);
        lost.push_back(wasLost);
        decoded.insert(decoded.end(), out, out + frame);
    }

    int samplesPerPacket = 0;
    std::vector<std::int16_t> input, decoded;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<bool> lost;
};

struct Path
{
    Path(RealCodec codec, double rate, float quality = 0.6f) : traits(traitsOf(codec))
    {
        path.prepare(rate, kRun);
        path.select(static_cast<int>(codec), quality);
        packets.samplesPerPacket = traits.frameSamples;
        path.setPacketListener(&packets);
    }

    std::vector<float> run(std::vector<float> audio)
    {
        for (size_t start = 0; start < audio.size(); start += kRun)
            path.processRun(audio.data() + start, static_cast<int>(std::min(audio.size() - start, size_t{kRun})));
        return audio;
    }

    static constexpr size_t kRun = 256;
    const CodecTraits& traits;
    CodecPath path;
    Packets packets;
};

// The library's own coding of the same samples, packet by packet, from fresh states.
struct LibraryCoding
{
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::int16_t> decoded;
};

LibraryCoding codeWithLibrary(RealCodec codec, std::vector<std::int16_t> input, int frame)
{
    LibraryCoding coded;
    const auto frames = input.size() / static_cast<size_t>(frame);
    coded.decoded.resize(frames * static_cast<size_t>(frame));
    if (codec == RealCodec::g711)
    {
        auto* state = g711_init(nullptr, G711_ULAW);
        for (size_t f = 0; f < frames; ++f)
        {
            std::vector<std::uint8_t> packet(static_cast<size_t>(frame));
            g711_encode(state, packet.data(), input.data() + f * static_cast<size_t>(frame), frame);
            g711_decode(state, coded.decoded.data() + f * static_cast<size_t>(frame), packet.data(), frame);
            coded.packets.push_back(packet);
        }
        g711_free(state);
        return coded;
    }
    auto encoder = gsm_create(), decoder = gsm_create();
    for (size_t f = 0; f < frames; ++f)
    {
        std::vector<std::uint8_t> packet(33);
        gsm_encode(encoder, input.data() + f * static_cast<size_t>(frame), packet.data());
        gsm_decode(decoder, packet.data(), coded.decoded.data() + f * static_cast<size_t>(frame));
        coded.packets.push_back(packet);
    }
    gsm_destroy(encoder);
    gsm_destroy(decoder);
    return coded;
}

// Power above and below a frequency, from windowed 4096-point spectra of the steady part.
struct BandPower
{
    double below = 0.0, above = 0.0;
};

BandPower powerAround(const std::vector<float>& audio, double rate, double split)
{
    constexpr int n = 4096;
    RealFft fft(n);
    BandPower power;
    for (size_t start = audio.size() / 4; start + n <= audio.size(); start += n / 2)
    {
        for (int k = 0; k < n; ++k)
        {
            // Blackman-Harris: its side lobes stay below the -60 dB being measured.
            const auto x = juce::MathConstants<double>::twoPi * k / n;
            const auto w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            fft.samples()[k] = static_cast<float>(audio[start + static_cast<size_t>(k)] * w);
        }
        fft.forward();
        for (int bin = 1; bin <= n / 2; ++bin)
        {
            const double re = fft.bins()[2 * bin], im = fft.bins()[2 * bin + 1];
            (bin * rate / n < split ? power.below : power.above) += re * re + im * im;
        }
    }
    return power;
}

// The lag in samples at which `output` best matches `input`.
int bestLag(const std::vector<float>& input, const std::vector<float>& output, int largest)
{
    int best = 0;
    double bestScore = -1.0;
    for (int lag = 0; lag <= largest; ++lag)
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

double rms(const std::int16_t* samples, size_t count)
{
    const auto sum = std::accumulate(samples, samples + count, 0.0,
                                     [](double total, std::int16_t s) { return total + static_cast<double>(s) * s; });
    return std::sqrt(sum / static_cast<double>(count));
}
} // namespace

TEST_CASE("the codec path hands the library's own packets to its decoder, at the mode's bit rate")
{
    for (const auto codec : kCodecs)
        for (const auto rate : kRates)
        {
            Path path(codec, rate);
            INFO(path.traits.choice << " at " << rate << " Hz");
            path.run(signals::speechLike(rate, static_cast<int>(rate * 2)));
            const auto& packets = path.packets;
            REQUIRE(packets.sent.size() > 90);

            const auto library = codeWithLibrary(codec, packets.input, path.traits.frameSamples);
            CHECK(packets.sent == library.packets);
            CHECK(packets.decoded == library.decoded);

            const auto bytes = std::accumulate(packets.sent.begin(), packets.sent.end(), size_t{0},
                                               [](size_t total, const auto& p) { return total + p.size(); });
            const auto seconds = static_cast<double>(packets.input.size()) / path.traits.sampleRate;
            CHECK(static_cast<double>(bytes) * 8.0 / seconds == Approx(path.traits.modes[0].bitsPerSecond));
            CHECK(path.path.counts().packets == static_cast<juce::int64>(packets.sent.size()));
        }
}

TEST_CASE("a narrow-band codec's path lets nothing through above 4 kHz")
{
    for (const auto codec : kCodecs)
        for (const auto rate : kRates)
        {
            Path path(codec, rate);
            INFO(path.traits.choice << " at " << rate << " Hz");
            const auto power = powerAround(path.run(signals::whiteNoise(static_cast<int>(rate * 2), 0.25f)), rate, 4000.0);
            REQUIRE(power.below > 0.0);
            CHECK(10.0 * std::log10(power.above / power.below) < -60.0);
        }
}

TEST_CASE("the codec path's voice comes back exactly as late as it says")
{
    for (const auto rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0})
    {
        INFO(rate << " Hz");
        Path path(RealCodec::g711, rate);
        const auto input = signals::speechLike(rate, static_cast<int>(rate));
        const auto output = path.run(input);
        CHECK(bestLag(input, output, 2 * path.path.latency()) == path.path.latency());
    }
}

TEST_CASE("a lost packet is the decoder's concealment, fading to silence, and a poor link damages packets its own way")
{
    for (const auto codec : kCodecs)
    {
        const auto& traits = traitsOf(codec);
        INFO(traits.choice);
        Path path(codec, 48000.0);
        LineRandom random(3);
        // The voice is still sounding when the link goes: its syllables stop 0.17 s into every 0.25.
        path.run(signals::speechLike(48000.0, 40800));
        const auto heard = path.packets.sent.size();

        path.path.setStatus(linestatus::silenced, random);
        path.run(std::vector<float>(48000, 0.0f));
        const auto lost = path.packets.sent.size() - heard;
        CHECK(path.path.counts().lost == static_cast<juce::int64>(lost));
        CHECK(std::all_of(path.packets.lost.begin() + static_cast<long>(heard), path.packets.lost.end(),
                          [](bool wasLost) { return wasLost; }));
        const auto frame = static_cast<size_t>(traits.frameSamples);
        const auto* firstLost = path.packets.decoded.data() + heard * frame;
        CHECK(rms(firstLost, frame) > 100.0);
        CHECK(rms(path.packets.decoded.data() + (path.packets.sent.size() - 1) * frame, frame) == 0.0);

        path.path.setStatus(linestatus::garbled, random);
        const auto before = path.packets.sent.size();
        path.run(signals::speechLike(48000.0, 9600));
        const auto damaged = path.packets.sent.size() - before;
        CHECK(path.path.counts().damaged == static_cast<juce::int64>(damaged));
        const auto clean = codeWithLibrary(codec, path.packets.input, traits.frameSamples);
        size_t differing = 0, concealed = 0;
        for (auto p = before; p < path.packets.sent.size(); ++p)
        {
            differing += path.packets.sent[p] != clean.packets[p] ? 1u : 0u;
            concealed += path.packets.lost[p] ? 1u : 0u;
        }
        if (traits.poorLinkFlipsBits)
        {
            CHECK(differing == damaged);
            CHECK(concealed == 0);
        }
        else
        {
            CHECK(concealed == damaged);
        }
    }
}

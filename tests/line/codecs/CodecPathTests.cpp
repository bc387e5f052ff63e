// The real codecs' path alone: that it is the codec, what it lets through, how late, and what a
// lost or damaged packet becomes.

#include "helpers/BandPower.h"
#include "helpers/Levels.h"
#include "line/codecs/CodecModule.h"
#include "line/codecs/CodecPath.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>
#include <gsm.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <opencore-amrwb/dec_if.h>
#include <opus.h>
#include <speex/speex.h>
#include <vo-amrwbenc/enc_if.h>

// bcg729's headers leave their C linkage unsaid.
extern "C"
{
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

// telephony.h, then bit_operations.h, before any other of spandsp's headers.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/g711.h>
#include <spandsp/g722.h>

#include <cmath>
#include <numeric>

using namespace linebird;

namespace
{
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// Every packet as it passed: what went into the encoder, what reached the decoder, what came out.
struct Packets : CodecPath::PacketListener
{
    void packetPassed(const CodecPath::PacketPass& pass) noexcept LINEBIRD_NONBLOCKING override
    {
        const auto frame = static_cast<size_t>(samplesPerPacket);
        LINEBIRD_UNCHECKED_CALL(input.insert(input.end(), pass.input, pass.input + frame);
                                sent.emplace_back(pass.packet, pass.packet + pass.bytes);
                                lost.push_back(pass.record.concealed); records.push_back(pass.record);
                                decoded.insert(decoded.end(), pass.decoded, pass.decoded + frame);)
    }

    int samplesPerPacket = 0;
    std::vector<std::int16_t> input, decoded;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<bool> lost;
    std::vector<PacketRecord> records;
};

constexpr float kQuality = 0.6f;
constexpr juce::int64 kSeed = 1234;

struct Path
{
    Path(CodecChoice codec, double rate, float quality = kQuality) : traits(traitsOf(codec))
    {
        path.prepare(rate, kRun);
        REQUIRE(path.prepareCodecs());
        path.select(codec, quality);
        packets.samplesPerPacket = traits.frameSamples;
        path.setPacketListener(&packets);
    }

    std::vector<float> run(std::vector<float> audio)
    {
        for (size_t start = 0; start < audio.size(); start += kRun)
            path.processRun(audio.data() + start,
                            static_cast<int>(std::min(audio.size() - start, size_t{kRun})));
        return audio;
    }

    static constexpr size_t kRun = 256;
    const CodecTraits& traits;
    CodecPath path{kSeed};
    Packets packets;
};

// The library's own coding of the same samples, packet by packet, from fresh states.
struct LibraryCoding
{
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::int16_t> decoded;
};

// One packet at a time through a codec's own library calls: encode returns the packet's size.
template <typename Encode, typename Decode>
LibraryCoding codeFrames(const std::vector<std::int16_t>& input, int frame, Encode&& encode, Decode&& decode)
{
    LibraryCoding coded;
    const auto frames = input.size() / static_cast<size_t>(frame);
    coded.decoded.resize(frames * static_cast<size_t>(frame));
    for (size_t f = 0; f < frames; ++f)
    {
        std::vector<std::uint8_t> packet(1500);
        const auto at = f * static_cast<size_t>(frame);
        packet.resize(static_cast<size_t>(encode(input.data() + at, packet.data())));
        decode(packet, coded.decoded.data() + at);
        coded.packets.push_back(packet);
    }
    return coded;
}

LibraryCoding codeWithLibrary(CodecChoice codec, const std::vector<std::int16_t>& input, int mode)
{
    const auto frame = traitsOf(codec).frameSamples;
    switch (codec)
    {
    case CodecChoice::g711:
    {
        auto* state = g711_init(nullptr, G711_ULAW);
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out) { return g711_encode(state, out, in, frame); },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out)
            { g711_decode(state, out, p.data(), static_cast<int>(p.size())); });
        g711_free(state);
        return coded;
    }
    case CodecChoice::gsm:
    {
        auto encoder = gsm_create(), decoder = gsm_create();
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out)
            {
                std::vector<gsm_signal> samples(in, in + frame);
                gsm_encode(encoder, samples.data(), out);
                return 33;
            },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out)
            {
                auto bytes = p;
                gsm_decode(decoder, bytes.data(), out);
            });
        gsm_destroy(encoder);
        gsm_destroy(decoder);
        return coded;
    }
    case CodecChoice::amrNb:
    {
        auto* encoder = Encoder_Interface_init(0);
        auto* decoder = Decoder_Interface_init();
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out)
            {
                std::vector<std::int16_t> samples(in, in + frame);
                return Encoder_Interface_Encode(encoder, static_cast<Mode>(mode), samples.data(), out, 0);
            },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out)
            { Decoder_Interface_Decode(decoder, p.data(), out, 0); });
        Encoder_Interface_exit(encoder);
        Decoder_Interface_exit(decoder);
        return coded;
    }
    case CodecChoice::amrWb:
    {
        auto* encoder = E_IF_init();
        auto* decoder = D_IF_init();
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out) { return E_IF_encode(encoder, mode, in, out, 0); },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out)
            { D_IF_decode(decoder, p.data(), out, 0); });
        E_IF_exit(encoder);
        D_IF_exit(decoder);
        return coded;
    }
    case CodecChoice::opus:
    {
        int error = 0;
        auto* encoder = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
        auto* decoder = opus_decoder_create(16000, 1, &error);
        opus_encoder_ctl(encoder, OPUS_SET_VBR(0));
        opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
        opus_encoder_ctl(encoder,
                         OPUS_SET_BITRATE(traitsOf(codec).modes[static_cast<size_t>(mode)].bitsPerSecond));
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out)
            { return opus_encode(encoder, in, frame, out, 1275); },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out) {
                REQUIRE(opus_decode(decoder, p.data(), static_cast<opus_int32>(p.size()), out, frame, 0) ==
                        frame);
            });
        opus_encoder_destroy(encoder);
        opus_decoder_destroy(decoder);
        return coded;
    }
    case CodecChoice::speex:
    {
        auto* encoder = speex_encoder_init(&speex_wb_mode);
        auto* decoder = speex_decoder_init(&speex_wb_mode);
        auto quality = mode;
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
        SpeexBits encoded, received;
        speex_bits_init(&encoded);
        speex_bits_init(&received);
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out)
            {
                std::vector<std::int16_t> samples(in, in + frame);
                speex_bits_reset(&encoded);
                speex_encode_int(encoder, samples.data(), &encoded);
                return speex_bits_write(&encoded, reinterpret_cast<char*>(out), 1500);
            },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out)
            {
                speex_bits_read_from(&received, reinterpret_cast<const char*>(p.data()),
                                     static_cast<int>(p.size()));
                REQUIRE(speex_decode_int(decoder, &received, out) == 0);
            });
        speex_bits_destroy(&encoded);
        speex_bits_destroy(&received);
        speex_encoder_destroy(encoder);
        speex_decoder_destroy(decoder);
        return coded;
    }
    case CodecChoice::g722:
    {
        auto* encoder = g722_encode_init(nullptr, 64000, 0);
        auto* decoder = g722_decode_init(nullptr, 64000, 0);
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out) { return g722_encode(encoder, out, in, frame); },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out)
            { REQUIRE(g722_decode(decoder, out, p.data(), static_cast<int>(p.size())) == frame); });
        g722_encode_free(encoder);
        g722_decode_free(decoder);
        return coded;
    }
    case CodecChoice::g729:
    {
        auto* encoder = initBcg729EncoderChannel(0);
        auto* decoder = initBcg729DecoderChannel();
        // Two 10-ms frames of 10 bytes to a packet.
        auto coded = codeFrames(
            input, frame,
            [&](const std::int16_t* in, std::uint8_t* out)
            {
                std::uint8_t first = 0, second = 0;
                bcg729Encoder(encoder, in, out, &first);
                bcg729Encoder(encoder, in + 80, out + 10, &second);
                return first + second;
            },
            [&](const std::vector<std::uint8_t>& p, std::int16_t* out)
            {
                bcg729Decoder(decoder, p.data(), 10, 0, 0, 0, out);
                bcg729Decoder(decoder, p.data() + 10, 10, 0, 0, 0, out + 80);
            });
        closeBcg729EncoderChannel(encoder);
        closeBcg729DecoderChannel(decoder);
        return coded;
    }
    case CodecChoice::modelled:
    case CodecChoice::count:
        break;
    }
    return {};
}

// The speech bits: whole bytes less the header, at most a byte of padding above the mode.
void checkModeRate(const Packets& packets, const CodecTraits& traits, int mode)
{
    const auto bytes = std::accumulate(packets.sent.begin(), packets.sent.end(), size_t{0},
                                       [](size_t total, const auto& p) { return total + p.size(); });
    const auto seconds = static_cast<double>(packets.input.size()) / traits.sampleRate;
    const auto packetsPerSecond = static_cast<double>(packets.sent.size()) / seconds;
    const auto speechBitsPerSecond =
        static_cast<double>(bytes) * 8.0 / seconds - traits.headerBits * packetsPerSecond;
    const auto modeRate = traits.modes[static_cast<size_t>(mode)].bitsPerSecond;
    CHECK(speechBitsPerSecond >= modeRate);
    CHECK(speechBitsPerSecond < modeRate + 8.0 * packetsPerSecond);
}

double rms(const std::int16_t* samples, size_t count)
{
    const auto sum =
        std::accumulate(samples, samples + count, 0.0,
                        [](double total, std::int16_t s) { return total + static_cast<double>(s) * s; });
    return std::sqrt(sum / static_cast<double>(count));
}
} // namespace

TEST_CASE("the codec path hands the library's own packets to its decoder, at the mode's bit rate")
{
    for (const auto codec : kRealCodecs)
        for (const auto rate : kRates)
        {
            Path path(codec, rate);
            INFO(path.traits.choice << " at " << rate << " Hz");
            path.run(testaudio::speechLike(rate, static_cast<int>(rate * 2)));
            const auto& packets = path.packets;
            REQUIRE(packets.sent.size() > 90);

            const auto mode = modeForQuality(path.traits, kQuality);
            const auto library = codeWithLibrary(codec, packets.input, mode);
            CHECK(packets.sent == library.packets);
            CHECK(packets.decoded == library.decoded);

            checkModeRate(packets, path.traits, mode);
            CHECK(path.path.counts().packets == static_cast<juce::int64>(packets.sent.size()));
        }
}

TEST_CASE("every mode of a codec runs at the bit rate its traits name, in packets no larger than the largest")
{
    for (const auto codec : kRealCodecs)
    {
        const auto& traits = traitsOf(codec);
        const auto last = static_cast<int>(traits.modes.size()) - 1;
        for (int mode = 0; mode <= last; ++mode)
        {
            INFO(traits.choice << " " << traits.modes[static_cast<size_t>(mode)].name);
            const auto quality = last == 0 ? 0.0f : static_cast<float>(mode) / static_cast<float>(last);
            REQUIRE(modeForQuality(traits, quality) == mode);
            // At the codec's own rate, with no resampler between.
            Path path(codec, traits.sampleRate, quality);
            path.run(testaudio::speechLike(traits.sampleRate, traits.sampleRate));
            checkModeRate(path.packets, traits, mode);
            const auto& sent = path.packets.sent;
            const auto largest = std::max_element(
                sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
            REQUIRE(largest != sent.end());
            CHECK(largest->size() <= static_cast<size_t>(traits.largestPacket));
        }
    }
}

TEST_CASE("a codec's path lets nothing through above its band: 4 kHz for narrow band, 8 kHz for wide")
{
    for (const auto codec : kRealCodecs)
        for (const auto rate : kRates)
        {
            Path path(codec, rate);
            INFO(path.traits.choice << " at " << rate << " Hz");
            const auto edge = path.traits.sampleRate / 2.0;
            const auto through = path.run(testaudio::whiteNoise(static_cast<int>(rate * 2), 0.25f));
            const auto power = testing::powerAround(through, rate, edge, through.size() / 4);
            REQUIRE(power.below > 0.0);
            CHECK(10.0 * std::log10(power.above / power.below) < -60.0);
        }
}

TEST_CASE("the codec path's voice comes back as late as it says")
{
    for (const auto codec : kRealCodecs)
        for (const auto rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0})
        {
            Path path(codec, rate);
            INFO(path.traits.choice << " at " << rate << " Hz");
            const auto input = testaudio::whiteNoise(static_cast<int>(rate), 0.25f);
            const auto lag = testing::bestLag(input, path.run(input), 0, 2 * path.path.latency());
            // G.711 codes the waveform sample for sample; the others match it only roughly.
            if (codec == CodecChoice::g711)
                CHECK(lag == path.path.latency());
            else
                CHECK(std::abs(lag - path.path.latency()) <=
                      std::max(1, static_cast<int>(rate / path.traits.sampleRate)));
        }
}

TEST_CASE("a lost packet is the decoder's concealment, fading to silence, and a poor network delivers "
          "packets late")
{
    for (const auto codec : kRealCodecs)
    {
        const auto& traits = traitsOf(codec);
        INFO(traits.choice);
        Path path(codec, 48000.0);
        // The voice is still sounding when the link goes: its syllables stop 0.17 s into every 0.25.
        path.run(testaudio::speechLike(48000.0, 40800));
        const auto heard = path.packets.sent.size();

        path.path.holdLink(LinkState::lost);
        path.run(std::vector<float>(48000, 0.0f));
        const auto lost = path.packets.sent.size() - heard;
        CHECK(path.path.counts().lost == static_cast<juce::int64>(lost));
        CHECK(std::all_of(path.packets.lost.begin() + static_cast<long>(heard), path.packets.lost.end(),
                          [](bool wasLost) { return wasLost; }));
        const auto frame = static_cast<size_t>(traits.frameSamples);
        const auto* firstLost = path.packets.decoded.data() + heard * frame;
        CHECK(rms(firstLost, frame) > 100.0);
        // A second of loss has faded the concealment out, to silence or a whisper of comfort noise.
        CHECK(rms(path.packets.decoded.data() + (path.packets.sent.size() - 1) * frame, frame) < 10.0);

        // A poor network delivers some packets too late to play; the far end conceals them.
        if (traits.poorLinkFlipsBits)
            continue;
        path.path.holdLink(LinkState::poor);
        const auto before = path.packets.records.size();
        const auto damagedBefore = path.path.counts().damaged;
        path.run(testaudio::speechLike(48000.0, 96000));
        size_t late = 0;
        for (auto p = before; p < path.packets.records.size(); ++p)
        {
            const auto& record = path.packets.records[p];
            late += record.hit == PacketHit::late ? 1u : 0u;
            CHECK(record.concealed == (record.fate == PacketFate::damaged));
        }
        CHECK(path.path.counts().damaged - damagedBefore == static_cast<juce::int64>(late));
        // Three in ten of a hundred packets, within three standard deviations.
        CHECK(late >= 16);
        CHECK(late <= 44);
    }
}

TEST_CASE("a codec parameter's value names the choice it rounds to, and the ends beyond them")
{
    CHECK(codecChoiceFrom(-3.0f) == CodecChoice::modelled);
    CHECK(codecChoiceFrom(0.4f) == CodecChoice::modelled);
    CHECK(codecChoiceFrom(2.0f) == CodecChoice::gsm);
    CHECK(codecChoiceFrom(7.6f) == CodecChoice::g729);
    CHECK(codecChoiceFrom(1.0e9f) == CodecChoice::g729);
    REQUIRE(codecmodule::load());
    for (const auto codec : kRealCodecs)
        CHECK(std::string(makeVoiceCodec(codec)->traits().choice) == traitsOf(codec).choice);
}

#include "render/batch/JsonLine.h"
#include "render/batch/WireFormat.h"
#include "render/run/StateBlob.h"

#include "line/state/FactoryPresets.h"

#include <catch2/catch.hpp>

#include <cmath>

using namespace linebird::render;

namespace
{
// A name outside the Basic Multilingual Plane, with the characters a careless quoting breaks on.
const juce::String kAwkwardName = juce::String::fromUTF8("take \"1\", \xf0\x9f\x8e\xa4 \\ line\nbreak");

RenderJob everyFieldSet()
{
    RenderJob job;
    job.input = juce::File("/data/in/" + kAwkwardName + ".wav");
    job.output = juce::File("/data/out/" + kAwkwardName + ".flac");
    job.line.presetState = stateblob::blobOf(linebird::factoryPresets().back().lineSettings());
    job.line.settings = {{"noise", -37.5f}, {"codec", 3.0f}, {"noise", 0.1f}};
    job.line.seed = -linebird::kLargestSeed;
    job.line.blockSize = linebird::kLargestBlock;
    job.line.keepTail = true;
    job.bits = 24;
    job.recordOnly = true;
    return job;
}
} // namespace

// A job goes to a worker on another machine as one line of JSON and must render there exactly as
// here: every field back bit for bit, the settings in their order (a later one wins).
TEST_CASE("a job comes back from its JSON with every field as it was")
{
    const auto job = everyFieldSet();
    const auto text = jobToJson(job);
    CHECK_FALSE(text.containsChar('\n'));
    juce::String error;
    const auto back = jobFromJson(text, error);
    REQUIRE(back);
    CHECK(back->input == job.input);
    CHECK(back->output == job.output);
    CHECK(back->line.presetState == job.line.presetState);
    REQUIRE(back->line.settings.size() == job.line.settings.size());
    for (size_t i = 0; i < job.line.settings.size(); ++i)
    {
        CHECK(back->line.settings[i].id == job.line.settings[i].id);
        CHECK(back->line.settings[i].value == job.line.settings[i].value);
    }
    CHECK(back->line.seed == job.line.seed);
    CHECK(back->line.blockSize == job.line.blockSize);
    CHECK(back->line.keepTail == job.line.keepTail);
    CHECK(back->bits == job.bits);
    CHECK(back->recordOnly == job.recordOnly);
}

TEST_CASE("a job's JSON missing a field or holding one of another type is no job")
{
    using jsonline::Json;
    const auto field = GENERATE(as<std::string>{}, "input", "output", "preset", "settings", "line_seed",
                                "block", "bits", "tail", "record_only");
    const auto broken = GENERATE(as<std::string>{}, "missing", "of another type");
    INFO(field << " " << broken);
    juce::String error;
    auto json = *jsonline::parse(jobToJson(everyFieldSet()).toStdString(), error);
    if (broken == "missing")
        json.erase(field);
    else
        json[field] = json[field].is_string() ? Json(1) : Json("1");
    CHECK_FALSE(jobFromJson(juce::String::fromUTF8(jsonline::toText(json).c_str()), error));
    CHECK(error == "not a render job");
}

TEST_CASE("a job's settings must each be an ID and a number")
{
    const auto settings = GENERATE(as<std::string>{}, R"([["noise"]])", R"([["noise", "3"]])", R"([[3, 3]])",
                                   R"(["noise", 3])", R"({"noise": 3})");
    INFO(settings);
    juce::String error;
    auto json = *jsonline::parse(jobToJson(everyFieldSet()).toStdString(), error);
    json["settings"] = *jsonline::parse(settings, error);
    CHECK_FALSE(jobFromJson(juce::String::fromUTF8(jsonline::toText(json).c_str()), error));
}

// The records are written from results that came back as text: the status table's times (whole
// microseconds) and the codec's packet counts must survive the trip exactly.
TEST_CASE("a render's result comes back from its JSON with every frame and count as it was")
{
    RenderedFile result;
    result.succeeded = GENERATE(true, false);
    result.error = result.succeeded ? juce::String() : kAwkwardName;
    result.sampleRate = 44100.0;
    result.audioSeconds = 3601.000023;
    for (int k = 0; k < 500; ++k)
        result.frames.push_back(
            {std::round(k * 0.0106666 * 1e6) / 1e6, std::round((k + 1) * 0.0106666 * 1e6) / 1e6, k % 3});
    result.frames.push_back({3600.999999, 3601.000023, 2});
    auto* values = new juce::DynamicObject;
    values->setProperty("noise", -37.5);
    values->setProperty("codec", "GSM");
    result.parameters = values;
    if (result.succeeded)
        result.codecFrames =
            linebird::CodecPath::Counts{std::numeric_limits<juce::int64>::max() / 3, 17, 0, 23, 4, 31};
    if (result.succeeded)
        result.call = CallReport{
            0.1234567890123, 5.75, 3.25, 34.5, {-2.483205900363, 1.0, true}, linebird::CodecChoice::amrNb, 7};
    // Every value of every field of a packet's record, in turn.
    for (juce::int64 k = 0; k < 60; ++k)
        result.packets.push_back(
            {std::round(static_cast<double>(k) * 20000.0 + 1.0) / 1e6,
             std::round(static_cast<double>(k + 1) * 0.02 * 1e6) / 1e6,
             linebird::PacketRecord{k == 59 ? std::numeric_limits<juce::int64>::max() : k + 7,
                                    static_cast<linebird::LinkState>(k % 3),
                                    static_cast<linebird::PacketFate>(k / 3 % 4),
                                    static_cast<linebird::PacketHit>(k / 9 % 5 - 1), k % 2 == 1, k % 4 == 2},
             {std::round(static_cast<double>(k) * 20000.0 - 4000.0) / 1e6,
              std::round(0.02 * static_cast<double>(k + 1) * 1e6) / 1e6,
              k % 5 == 0 ? PacketTimes::kUnknown
                         : std::round((3600.123457 + static_cast<double>(k)) * 1e6) / 1e6,
              std::round((0.5 + k * 0.025) * 1e6) / 1e6}});

    const auto back = resultFromJson(resultToJson(result));
    CHECK(back.succeeded == result.succeeded);
    CHECK(back.error == result.error);
    CHECK(back.sampleRate == result.sampleRate);
    CHECK(back.audioSeconds == result.audioSeconds);
    REQUIRE(back.frames.size() == result.frames.size());
    for (size_t i = 0; i < result.frames.size(); ++i)
    {
        INFO("frame " << i);
        CHECK(back.frames[i].startSeconds == result.frames[i].startSeconds);
        CHECK(back.frames[i].endSeconds == result.frames[i].endSeconds);
        CHECK(back.frames[i].status == result.frames[i].status);
    }
    CHECK(static_cast<double>(back.parameters["noise"]) == -37.5);
    CHECK(back.parameters["codec"].toString() == "GSM");
    REQUIRE(back.codecFrames.has_value() == result.codecFrames.has_value());
    if (result.codecFrames)
    {
        CHECK(back.codecFrames->packets == result.codecFrames->packets);
        CHECK(back.codecFrames->lost == result.codecFrames->lost);
        CHECK(back.codecFrames->damaged == result.codecFrames->damaged);
        CHECK(back.codecFrames->concealed == result.codecFrames->concealed);
        CHECK(back.codecFrames->concealedRuns == result.codecFrames->concealedRuns);
        CHECK(back.codecFrames->unsent == result.codecFrames->unsent);
    }
    REQUIRE(back.packets.size() == result.packets.size());
    for (size_t i = 0; i < result.packets.size(); ++i)
    {
        INFO("packet " << i);
        const auto &sent = result.packets[i], &got = back.packets[i];
        CHECK(got.startSeconds == sent.startSeconds);
        CHECK(got.endSeconds == sent.endSeconds);
        CHECK(got.record.index == sent.record.index);
        CHECK(got.record.link == sent.record.link);
        CHECK(got.record.fate == sent.record.fate);
        CHECK(got.record.hit == sent.record.hit);
        CHECK(got.record.concealed == sent.record.concealed);
        CHECK(got.record.recovering == sent.record.recovering);
        CHECK(got.times.voiceSeconds == sent.times.voiceSeconds);
        CHECK(got.times.sentSeconds == sent.times.sentSeconds);
        CHECK((got.times.arrivedSeconds == sent.times.arrivedSeconds ||
               (std::isnan(got.times.arrivedSeconds) && std::isnan(sent.times.arrivedSeconds))));
        CHECK(got.times.stretch == sent.times.stretch);
    }
    REQUIRE(back.call.has_value() == result.call.has_value());
    if (result.call)
    {
        CHECK(back.call->lossRate == result.call->lossRate);
        CHECK(back.call->meanBurst == result.call->meanBurst);
        CHECK(back.call->burstRatio == result.call->burstRatio);
        CHECK(back.call->oneWayDelayMs == result.call->oneWayDelayMs);
        CHECK(back.call->quality.rating == result.call->quality.rating);
        CHECK(back.call->quality.mos == result.call->quality.mos);
        CHECK(back.call->quality.wideband == result.call->quality.wideband);
        CHECK(back.call->secondCodec == result.call->secondCodec);
        CHECK(back.call->secondMode == result.call->secondMode);
    }
}

// A client may read the results of workers still running an older build: its counts without the
// concealed packets (or without the unsent ones) and no packets at all. A packet field cut short or
// holding a value no record has keeps the packets before it.
TEST_CASE(
    "a result of an older worker reads with its counts, and a damaged packet field with its whole packets")
{
    const auto old =
        resultFromJson(R"({"ok": true, "frames": "0.000000,0.020000,1;", "codec_frames": [9, 2, 1]})");
    REQUIRE(old.codecFrames);
    CHECK(old.codecFrames->packets == 9);
    CHECK(old.codecFrames->damaged == 1);
    CHECK(old.codecFrames->concealed == 0);
    CHECK(old.codecFrames->unsent == 0);
    CHECK(old.packets.empty());
    // From before DTX: the concealed packets and their runs, none unsent.
    const auto beforeDtx = resultFromJson(R"({"ok": true, "codec_frames": [9, 2, 1, 3, 2]})");
    REQUIRE(beforeDtx.codecFrames);
    CHECK(beforeDtx.codecFrames->concealedRuns == 2);
    CHECK(beforeDtx.codecFrames->unsent == 0);
    // Packets from a worker before the times have none; times cut short leave the rest unknown.
    const auto untimed = resultFromJson(R"({"ok": true, "packets": "3,0.000000,0.020000,0000;"})");
    REQUIRE(untimed.packets.size() == 1);
    CHECK(std::isnan(untimed.packets[0].times.voiceSeconds));
    const auto cut =
        resultFromJson(R"({"ok": true, "packets": "3,0.000000,0.020000,0000;4,0.020000,0.040000,0000;",)"
                       R"( "packet_times": "-0.004000,0.020000,nan,1.000000;0.016000,0.04"})");
    REQUIRE(cut.packets.size() == 2);
    CHECK(cut.packets[0].times.voiceSeconds == -0.004);
    CHECK(std::isnan(cut.packets[0].times.arrivedSeconds));
    CHECK(cut.packets[0].times.stretch == 1.0);
    CHECK(std::isnan(cut.packets[1].times.voiceSeconds));

    const auto [packets, whole] = GENERATE(table<std::string, size_t>({
        {"3,0.000000,0.020000,2101;4,0.020000,0.040000,0000;", 2},
        {"3,0.000000,0.020000,2101;4,0.020000,0.040000,000", 1},
        {"3,0.000000,0.020000,2101;4,0.020000,0.040000,3000;", 1},
        {"3,0.000000,0.020000,2151;", 0},
        {"3,0.000000,0.020000,2401;", 0},
        {"3,0.000000,0.020000,21012;", 0},
        {"3,0.000000;", 0},
    }));
    INFO(packets);
    const auto read = resultFromJson(juce::String(R"({"ok": true, "packets": ")") + packets + "\"}");
    CHECK(read.packets.size() == whole);
    if (whole > 0)
    {
        CHECK(read.packets[0].record.index == 3);
        CHECK(read.packets[0].record.link == linebird::LinkState::lost);
        CHECK(read.packets[0].record.hit == linebird::PacketHit::none);
        CHECK(read.packets[0].record.concealed);
    }
}

TEST_CASE("a result that is not one fails its file with the reason")
{
    const auto text =
        GENERATE(as<std::string>{}, "", "[]", R"({"ok": 1})", R"({"error": "x"})", "{\"ok\": true");
    INFO(text);
    const auto back = resultFromJson(juce::String::fromUTF8(text.c_str()));
    CHECK_FALSE(back.succeeded);
    CHECK(back.error == "not a render result");
}

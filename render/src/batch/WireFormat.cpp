#include "render/batch/WireFormat.h"

#include "render/batch/JsonLine.h"
#include "render/files/OutputFormats.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace linebird::render
{
namespace
{
using jsonline::Json;

Json settingsAsJson(const std::vector<ParameterSetting>& settings)
{
    auto list = Json::array();
    for (const auto& setting : settings)
        list.push_back(Json::array({jsonline::fromText(setting.id), setting.value}));
    return list;
}

// A long file's result holds thousands of frames, which a client reads for every file: as one text
// of "START,END,STATUS;" they take as many bytes as a JSON list of lists but read in half the time,
// without a JSON value made for every number. Times are whole microseconds, so six decimals give
// back the very doubles.
std::string framesAsText(const std::vector<FrameStatus>& frames)
{
    std::string text;
    text.reserve(frames.size() * 24);
    std::array<char, 64> row{};
    for (const auto& frame : frames)
    {
        const auto length = std::snprintf(row.data(), row.size(), "%.6f,%.6f,%d;", frame.startSeconds,
                                          frame.endSeconds, frame.status);
        text.append(row.data(), static_cast<size_t>(std::max(length, 0)));
    }
    return text;
}

std::vector<FrameStatus> framesOfText(const std::string& text)
{
    std::vector<FrameStatus> frames;
    const char* at = text.c_str();
    while (*at != 0)
    {
        char* end = nullptr;
        FrameStatus frame{};
        frame.startSeconds = std::strtod(at, &end);
        if (*end != ',')
            break;
        frame.endSeconds = std::strtod(end + 1, &end);
        if (*end != ',')
            break;
        frame.status = static_cast<int>(std::strtol(end + 1, &end, 10));
        if (*end != ';')
            break;
        frames.push_back(frame);
        at = end + 1;
    }
    return frames;
}

// A real codec's packets go the same way, "INDEX,START,END,LFHC;" each, the record in four digits:
// the link, the fate, the hit (from 0 for none) and 1 when the decoder concealed the packet.
// The decoder's part in a packet as one digit: 0 decoded, 1 concealed, 2 decoded while recovering,
// 3 rebuilt from the next packet.
int decoderDigit(const linebird::PacketRecord& record) noexcept
{
    return record.concealed ? 1 : record.rebuilt ? 3 : record.recovering ? 2 : 0;
}

std::string packetsAsText(const std::vector<PacketRow>& packets)
{
    std::string text;
    text.reserve(packets.size() * 32);
    std::array<char, 96> row{};
    for (const auto& [start, end, record, times] : packets)
    {
        const auto length = std::snprintf(row.data(), row.size(), "%lld,%.6f,%.6f,%d%d%d%d;",
                                          static_cast<long long>(record.index), start, end,
                                          static_cast<int>(record.link), static_cast<int>(record.fate),
                                          static_cast<int>(record.hit) + 1, decoderDigit(record));
        text.append(row.data(), static_cast<size_t>(std::max(length, 0)));
    }
    return text;
}

// The record's four digits and the semicolon after them, read no further than the text's end.
std::optional<linebird::PacketRecord> recordOfDigits(juce::int64 index, const char* digits)
{
    constexpr std::array<int, 4> largest{2, 3, 4, 3};
    std::array<int, 4> values{};
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = digits[i] - '0';
        if (values[i] < 0 || values[i] > largest[i])
            return std::nullopt;
    }
    if (digits[values.size()] != ';')
        return std::nullopt;
    return linebird::PacketRecord{index,
                                  static_cast<linebird::LinkState>(values[0]),
                                  static_cast<linebird::PacketFate>(values[1]),
                                  static_cast<linebird::PacketHit>(values[2] - 1),
                                  values[3] == 1,
                                  values[3] == 2,
                                  values[3] == 3};
}

std::vector<PacketRow> packetsOfText(const std::string& text)
{
    std::vector<PacketRow> packets;
    const char* at = text.c_str();
    while (*at != 0)
    {
        char* end = nullptr;
        const auto index = std::strtoll(at, &end, 10);
        if (*end != ',')
            break;
        const auto start = std::strtod(end + 1, &end);
        if (*end != ',')
            break;
        const auto finish = std::strtod(end + 1, &end);
        if (*end != ',')
            break;
        const auto record = recordOfDigits(index, end + 1);
        if (!record)
            break;
        packets.push_back({start, finish, *record});
        at = end + 6;
    }
    return packets;
}

// Where each packet's voice went, row for row with the packets, "VOICE,SENT,ARRIVED,STRETCH;" each,
// a time not known as "nan": beside them, so a client of an older build reads the packets as
// before, and a result of an older worker reads with its times not known.
std::string packetTimesAsText(const std::vector<PacketRow>& packets)
{
    std::string text;
    text.reserve(packets.size() * 48);
    std::array<char, 1700> row{};
    for (const auto& packet : packets)
    {
        const auto& times = packet.times;
        const auto length = std::snprintf(row.data(), row.size(), "%.6f,%.6f,%.6f,%.6f;", times.voiceSeconds,
                                          times.sentSeconds, times.arrivedSeconds, times.stretch);
        text.append(row.data(), static_cast<size_t>(std::clamp(length, 0, static_cast<int>(row.size()) - 1)));
    }
    return text;
}

// As many packets as both texts have whole take their times.
void readPacketTimes(const std::string& text, std::vector<PacketRow>& packets)
{
    const char* at = text.c_str();
    for (auto& packet : packets)
    {
        std::array<double, 4> values{};
        for (size_t i = 0; i < values.size(); ++i)
        {
            char* end = nullptr;
            values[i] = std::strtod(at, &end);
            if (end == at || *end != (i + 1 < values.size() ? ',' : ';'))
                return;
            at = end + 1;
        }
        packet.times = {values[0], values[1], values[2], values[3]};
    }
}

bool isText(const Json& json, const char* key)
{
    return json.contains(key) && json[key].is_string();
}

bool isWholeNumber(const Json& json, const char* key)
{
    return json.contains(key) && json[key].is_number_integer();
}

bool isJob(const Json& json)
{
    const auto settingsFit = [&json]
    {
        const auto& settings = json["settings"];
        return std::all_of(settings.begin(), settings.end(),
                           [](const Json& setting) {
                               return setting.is_array() && setting.size() == 2 && setting[0].is_string() &&
                                      setting[1].is_number();
                           });
    };
    return json.is_object() && isText(json, "input") && isText(json, "output") && isText(json, "preset") &&
           json.contains("settings") && json["settings"].is_array() && settingsFit() &&
           isWholeNumber(json, "line_seed") && isWholeNumber(json, "block") && isWholeNumber(json, "bits") &&
           json.contains("tail") && json["tail"].is_boolean() && json.contains("record_only") &&
           json["record_only"].is_boolean();
}

// A worker renders thousands of short files one job at a time: each thread sets up its formats once.
juce::AudioFormatManager& formatsOfThisThread()
{
    thread_local const auto formats = []
    {
        auto manager = std::make_unique<juce::AudioFormatManager>();
        outputformats::registerAll(*manager);
        return manager;
    }();
    return *formats;
}
} // namespace

RenderedFile renderedJob(const juce::String& jobJson)
{
    RenderedFile result;
    if (const auto job = jobFromJson(jobJson, result.error))
    {
        std::atomic<float> progress{0.0f};
        result = renderFile(*job, formatsOfThisThread(), progress);
    }
    return result;
}

juce::String renderJob(const juce::String& jobJson)
{
    return resultToJson(renderedJob(jobJson));
}

juce::String jobToJson(const RenderJob& job)
{
    Json json;
    json["input"] = jsonline::fromText(job.input.getFullPathName());
    json["output"] = jsonline::fromText(job.output.getFullPathName());
    json["preset"] = jsonline::fromText(job.line.presetState.toBase64Encoding());
    json["settings"] = settingsAsJson(job.line.settings);
    json["line_seed"] = job.line.seed;
    json["block"] = job.line.blockSize;
    json["tail"] = job.line.keepTail;
    json["bits"] = job.bits;
    json["record_only"] = job.recordOnly;
    return juce::String::fromUTF8(jsonline::toText(json).c_str());
}

std::optional<RenderJob> jobFromJson(const juce::String& text, juce::String& error)
{
    const auto json = jsonline::parse(text.toStdString(), error);
    if (!json || !isJob(*json))
    {
        error = "not a render job";
        return std::nullopt;
    }
    const auto& fields = *json;
    RenderJob job{juce::File(jsonline::textOf(fields["input"])),
                  juce::File(jsonline::textOf(fields["output"])),
                  LineSetup{{},
                            {},
                            fields["line_seed"].get<juce::int64>(),
                            static_cast<int>(juce::jlimit<juce::int64>(1, linebird::kLargestBlock,
                                                                       fields["block"].get<juce::int64>())),
                            fields["tail"].get<bool>()},
                  fields["bits"].get<int>(), fields["record_only"].get<bool>()};
    job.line.presetState.fromBase64Encoding(jsonline::textOf(fields["preset"]));
    for (const auto& setting : fields["settings"])
        job.line.settings.push_back({jsonline::textOf(setting[0]), setting[1].get<float>()});
    return job;
}

juce::String resultToJson(const RenderedFile& result)
{
    Json json;
    json["ok"] = result.succeeded;
    json["error"] = jsonline::fromText(result.error);
    json["sample_rate"] = result.sampleRate;
    json["duration"] = result.audioSeconds;
    json["frames"] = framesAsText(result.frames);
    json["parameters"] = jsonline::fromVar(result.parameters);
    if (result.codecFrames)
        json["codec_frames"] = {result.codecFrames->packets,       result.codecFrames->lost,
                                result.codecFrames->damaged,       result.codecFrames->concealed,
                                result.codecFrames->concealedRuns, result.codecFrames->unsent};
    if (!result.packets.empty())
    {
        json["packets"] = packetsAsText(result.packets);
        json["packet_times"] = packetTimesAsText(result.packets);
    }
    if (result.call)
        json["call"] = Json::array({result.call->lossRate, result.call->meanBurst, result.call->burstRatio,
                                    result.call->oneWayDelayMs, result.call->quality.rating,
                                    result.call->quality.mos, result.call->quality.wideband});
    // Apart from the call's numbers, which a client of an older build still reads as they were.
    if (result.call && result.call->secondCodec != linebird::CodecChoice::modelled)
        json["second_codec"] = {static_cast<int>(result.call->secondCodec), result.call->secondMode};
    return juce::String::fromUTF8(jsonline::toText(json).c_str());
}

namespace
{
// A call's second codec and its mode, where they name a real codec and one of its modes.
void secondCodecOf(const Json& json, CallReport& call)
{
    const auto second = json.find("second_codec");
    if (second == json.end() || !second->is_array() || second->size() != 2 ||
        !std::all_of(second->begin(), second->end(), [](const auto& n) { return n.is_number_integer(); }))
        return;
    const auto choice = (*second)[0].get<int>();
    const auto mode = (*second)[1].get<int>();
    if (choice <= 0 || choice >= linebird::kCodecChoices)
        return;
    const auto codec = static_cast<linebird::CodecChoice>(choice);
    if (mode < 0 || mode >= static_cast<int>(linebird::traitsOf(codec).modes.size()))
        return;
    call.secondCodec = codec;
    call.secondMode = mode;
}

// The counts as the result holds them: packets, lost, damaged, since the packets were logged
// concealed and the runs of them, and since DTX the unsent; a result from before reads with none
// concealed or unsent.
CodecFrames codecFramesOf(const Json& json)
{
    const auto counts = json.find("codec_frames");
    if (counts == json.end() || !counts->is_array() ||
        (counts->size() != 3 && counts->size() != 5 && counts->size() != 6) ||
        !std::all_of(counts->begin(), counts->end(), [](const auto& n) { return n.is_number_integer(); }))
        return std::nullopt;
    const auto at = [&counts](size_t i) { return i < counts->size() ? (*counts)[i].get<juce::int64>() : 0; };
    return linebird::CodecPath::Counts{at(0), at(1), at(2), at(3), at(4), at(5)};
}
} // namespace

RenderedFile resultFromJson(const juce::String& text)
{
    juce::String error;
    const auto json = jsonline::parse(text.toStdString(), error);
    const auto number = [&json](const char* key)
    { return json->contains(key) && (*json)[key].is_number() ? (*json)[key].get<double>() : 0.0; };
    if (!json || !json->is_object() || !json->contains("ok") || !(*json)["ok"].is_boolean())
        return {false, "not a render result", 0.0, 0.0, {}, {}, {}, {}, {}};
    RenderedFile result{(*json)["ok"].get<bool>(),
                        isText(*json, "error") ? jsonline::textOf((*json)["error"]) : juce::String(),
                        number("sample_rate"),
                        number("duration"),
                        {},
                        json->contains("parameters") ? jsonline::toVar((*json)["parameters"]) : juce::var(),
                        std::nullopt,
                        std::nullopt,
                        {}};
    if (isText(*json, "frames"))
        result.frames = framesOfText((*json)["frames"].get<std::string>());
    if (isText(*json, "packets"))
        result.packets = packetsOfText((*json)["packets"].get<std::string>());
    if (isText(*json, "packet_times"))
        readPacketTimes((*json)["packet_times"].get<std::string>(), result.packets);
    result.codecFrames = codecFramesOf(*json);
    if (const auto call = json->find("call");
        call != json->end() && call->is_array() && call->size() == 7 &&
        std::all_of(call->begin(), call->begin() + 6, [](const auto& n) { return n.is_number(); }) &&
        (*call)[6].is_boolean())
        result.call =
            CallReport{(*call)[0].get<double>(),
                       (*call)[1].get<double>(),
                       (*call)[2].get<double>(),
                       (*call)[3].get<double>(),
                       {(*call)[4].get<double>(), (*call)[5].get<double>(), (*call)[6].get<bool>()}};
    if (result.call)
        secondCodecOf(*json, *result.call);
    return result;
}
} // namespace linebird::render

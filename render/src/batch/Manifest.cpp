#include "render/batch/Manifest.h"

#include "render/batch/JsonLine.h"
#include "render/files/FileIdentity.h"
#include "render/files/InputFiles.h"

#include "line/LineStatus.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace linebird::render
{
namespace manifest
{
namespace
{
using jsonline::Json;

constexpr std::array<const char*, 12> kFields{"input",      "output", "sample_rate", "duration",
                                              "line_seed",  "block",  "tail",        "bits",
                                              "parameters", "frames", "call",        "version"};
constexpr std::array<const char*, 4> kRequired{"input", "output", "line_seed", "parameters"};
// Beside the frames of each status, a real codec's packets that were lost or reached the far end
// damaged, and those its DTX did not send.
constexpr const char* kLostCodecFrames = "lost codec frames";
constexpr const char* kDamagedCodecFrames = "damaged codec frames";
constexpr const char* kUnsentCodecFrames = "unsent codec frames";

juce::String nameOf(const std::string& key)
{
    return jsonline::described(Json(key)).fromFirstOccurrenceOf("the text ", false, false);
}

bool refuse(juce::String& error, const char* field, const juce::String& what)
{
    error = "\"" + juce::String(field) + "\" " + what;
    return false;
}

// A parameter's value is named after the field that holds them all: "parameters": quality ...
bool refuseParameter(juce::String& error, const juce::String& id, const juce::String& what)
{
    error = "\"parameters\": " + id + " " + what;
    return false;
}

std::optional<juce::int64> wholeNumber(const Json& value, juce::int64 low, juce::int64 high)
{
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)))
        return std::nullopt;
    const auto number = value.get<juce::int64>();
    if (number < low || number > high)
        return std::nullopt;
    return number;
}

bool readPath(const Json& value, const char* field, const juce::File& folder, juce::File& path,
              juce::String& error)
{
    if (!value.is_string())
        return refuse(error, field, "must be a path (text), not " + jsonline::described(value));
    const auto& bytes = value.get_ref<const std::string&>();
    if (bytes.empty())
        return refuse(error, field, "is empty");
    if (bytes.find('\0') != std::string::npos)
        return refuse(error, field, "holds a NUL character");
    if (bytes.size() >= PATH_MAX)
        return refuse(error, field,
                      "is " + juce::String(static_cast<juce::int64>(bytes.size())) +
                          " bytes long, longer than any path");
    path = folder.getChildFile(jsonline::textOf(value)); // an absolute path stays as it is
    return true;
}

bool readWholeNumber(const Json& value, const char* field, juce::int64 low, juce::int64 high,
                     const juce::String& rule, juce::int64& target, juce::String& error)
{
    const auto number = wholeNumber(value, low, high);
    if (!number)
        return refuse(error, field, rule + ", not " + jsonline::described(value));
    target = *number;
    return true;
}

// What the tool counts under "frames": each status's label, and a real codec's packets.
bool isFrameCount(const std::string& key)
{
    for (int status = 0; status < 3; ++status)
        if (key == linebird::linestatus::label(status))
            return true;
    return key == kLostCodecFrames || key == kDamagedCodecFrames || key == kUnsentCodecFrames;
}

bool checkFrameCounts(const Json& value, juce::String& error)
{
    if (!value.is_object())
        return refuse(error, "frames",
                      "must be an object of frame counts, not " + jsonline::described(value));
    for (const auto& [label, count] : value.items())
    {
        if (!isFrameCount(label))
            return refuse(error, "frames", "counts an unknown kind of frame " + nameOf(label));
        if (!wholeNumber(count, 0, std::numeric_limits<juce::int64>::max()))
            return refuse(error, "frames",
                          "must count frames in whole numbers, not " + jsonline::described(count) + " for " +
                              nameOf(label));
    }
    return true;
}

// A choice parameter takes the text of its choice, as the manifest writes it; any other parameter a
// number within its range.
std::optional<ParameterSetting> settingOf(const std::string& key, const Json& value, juce::String& error)
{
    const auto id = juce::String::fromUTF8(key.data(), static_cast<int>(key.size()));
    const auto* param = linebird::findParameter(id);
    if (param == nullptr)
    {
        refuse(error, "parameters", "names an unknown parameter " + nameOf(key) + " (see --list)");
        return std::nullopt;
    }
    if (param->isChoice())
    {
        const auto index = value.is_string() ? param->choices.indexOf(jsonline::textOf(value)) : -1;
        if (index < 0)
        {
            refuseParameter(error, id,
                            "must be one of " + param->choices.joinIntoString(", ") + ", not " +
                                jsonline::described(value));
            return std::nullopt;
        }
        return ParameterSetting{id, static_cast<float>(index)};
    }
    if (!value.is_number() || value.get<double>() < param->start || value.get<double>() > param->end)
    {
        refuseParameter(error, id,
                        "must be a number from " + juce::String(param->start) + " to " +
                            juce::String(param->end) + ", not " + jsonline::described(value));
        return std::nullopt;
    }
    return ParameterSetting{id, static_cast<float>(value.get<double>())};
}

bool checkFieldNames(const Json& line, juce::String& error)
{
    for (const auto& [key, value] : line.items())
        if (std::find(kFields.begin(), kFields.end(), key) == kFields.end())
        {
            error = "unknown field " + nameOf(key);
            return false;
        }
    for (const auto* field : kRequired)
        if (!line.contains(field))
            return refuse(error, field, "is missing");
    return true;
}

bool readLineSetup(const Json& line, LineSetup& setup, juce::String& error)
{
    if (!readWholeNumber(line["line_seed"], "line_seed", -linebird::kLargestSeed, linebird::kLargestSeed,
                         "must be a whole number " + seedRange(), setup.seed, error))
        return false;
    if (line.contains("block"))
    {
        juce::int64 block = 0;
        if (!readWholeNumber(line["block"], "block", 1, linebird::kLargestBlock,
                             "is the block size, " + blockSizeRange(), block, error))
            return false;
        setup.blockSize = static_cast<int>(block);
    }
    if (line.contains("tail"))
    {
        if (!line["tail"].is_boolean())
            return refuse(error, "tail", "must be true or false, not " + jsonline::described(line["tail"]));
        setup.keepTail = line["tail"].get<bool>();
    }
    const auto& parameters = line["parameters"];
    if (!parameters.is_object())
        return refuse(error, "parameters", "must be an object, not " + jsonline::described(parameters));
    for (const auto& [key, value] : parameters.items())
    {
        const auto setting = settingOf(key, value, error);
        if (!setting)
            return false;
        setup.settings.push_back(*setting);
    }
    return true;
}

bool isCallNumber(const std::string& key)
{
    const auto fields = callFields({});
    return std::any_of(fields.begin(), fields.end(),
                       [&key](const CallField& field) { return key == field.name; });
}

// A call's record is read back only to be checked: it says what the run met, and a run that
// renders the line again measures it afresh.
bool checkCallReport(const Json& value, juce::String& error)
{
    if (!value.is_object())
        return refuse(error, "call", "must be an object, not " + jsonline::described(value));
    for (const auto& [key, entry] : value.items())
    {
        if (std::find(kCallTextFields.begin(), kCallTextFields.end(), key) != kCallTextFields.end())
        {
            if (!entry.is_string())
                return refuse(error, "call",
                              "must give " + nameOf(key) + " as text, not " + jsonline::described(entry));
            continue;
        }
        if (!isCallNumber(key))
            return refuse(error, "call", "has no field " + nameOf(key));
        if (!entry.is_number())
            return refuse(error, "call",
                          "must give " + nameOf(key) + " as a number, not " + jsonline::described(entry));
    }
    return true;
}

bool checkRecordedFacts(const Json& line, juce::String& error)
{
    for (const auto* field : {"sample_rate", "duration"})
        if (line.contains(field) && !line[field].is_number())
            return refuse(error, field, "must be a number, not " + jsonline::described(line[field]));
    if (line.contains("frames") && !checkFrameCounts(line["frames"], error))
        return false;
    if (line.contains("call") && !checkCallReport(line["call"], error))
        return false;
    if (line.contains("version") && !line["version"].is_string())
        return refuse(error, "version", "must be text, not " + jsonline::described(line["version"]));
    return true;
}

std::optional<RenderJob> jobOfLine(const Json& line, const Reading& reading, juce::String& error)
{
    if (!line.is_object())
    {
        error = "a manifest line is an object, not " + jsonline::described(line);
        return std::nullopt;
    }
    RenderJob job;
    juce::File output;
    if (!checkFieldNames(line, error) ||
        !readPath(line["input"], "input", reading.folder, job.input, error) ||
        !readPath(line["output"], "output", reading.folder, output, error) ||
        !checkRecordedFacts(line, error) || !readLineSetup(line, job.line, error))
        return std::nullopt;
    if (line.contains("bits"))
    {
        juce::int64 bits = 0;
        const auto rule = "must be 0 (the input's own), 16, 24 or 32";
        if (!readWholeNumber(line["bits"], "bits", 0, 32, rule, bits, error))
            return std::nullopt;
        if (bits != 0 && bits != 16 && bits != 24 && bits != 32)
        {
            refuse(error, "bits", juce::String(rule) + ", not " + juce::String(bits));
            return std::nullopt;
        }
        job.bits = static_cast<int>(bits);
    }
    job.output = output;
    return job;
}

// A real codec's call as its far end met it, and as the E-model rates it: the rating R on the
// scale its recommendation gives it (G.107 narrow band to 100, G.107.1 wide band to 129).
Json callOf(const CallReport& call)
{
    auto json = Json::object();
    for (const auto& [name, value] : callFields(call))
        json[name] = value;
    for (const auto& [name, text] : callTexts(call))
        json[name] = text;
    return json;
}

Json framesPerStatus(const std::vector<FrameStatus>& frames)
{
    std::array<juce::int64, 3> counts{};
    for (const auto& frame : frames)
        ++counts[static_cast<size_t>(juce::jlimit(0, 2, frame.status))];
    auto perStatus = Json::object();
    for (int status = 0; status < 3; ++status)
        perStatus[linebird::linestatus::label(status)] = counts[static_cast<size_t>(status)];
    return perStatus;
}

// Lines end at a line feed; a carriage return before it is part of the line break.
template <typename EachLine> void forEachLine(std::string_view text, EachLine&& each)
{
    while (!text.empty())
    {
        const auto end = std::min(text.find('\n'), text.size());
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        each(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// -d moves the recorded outputs' tree: each output keeps its path below the folder they all share.
void moveOutputs(std::vector<RenderJob>& jobs, const juce::File& outputDirectory)
{
    if (outputDirectory == juce::File())
        return;
    std::vector<juce::File> outputs;
    for (const auto& job : jobs)
        outputs.push_back(job.output);
    const auto common = commonFolder(outputs);
    for (auto& job : jobs)
        job.output = outputDirectory.getChildFile(job.output.getRelativePathFrom(common));
}

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}
} // namespace

std::optional<std::vector<RenderJob>> jobsOf(std::string_view text, const Reading& reading,
                                             juce::String& error)
{
    std::vector<RenderJob> jobs;
    int number = 0;
    forEachLine(text,
                [&](std::string_view line)
                {
                    ++number;
                    if (error.isNotEmpty() || isBlank(line))
                        return;
                    auto parsed = jsonline::parse(line, error);
                    auto job = parsed ? jobOfLine(*parsed, reading, error) : std::nullopt;
                    if (job)
                        jobs.push_back(std::move(*job));
                    else
                        error = reading.name + " line " + juce::String(number) + ": " + error;
                });
    if (error.isNotEmpty())
        return std::nullopt;
    moveOutputs(jobs, reading.outputDirectory);
    return jobs;
}

std::optional<std::string> load(const juce::File& file, juce::String& error)
{
    if (!file.exists())
    {
        error = "cannot read " + file.getFullPathName() + ": no such file";
        return std::nullopt;
    }
    const auto fd = inputfiles::openRegularFile(file, error);
    if (fd < 0)
    {
        error = "cannot read " + file.getFullPathName() + ": " + error;
        return std::nullopt;
    }
    std::string text;
    std::array<char, 65536> chunk{};
    for (;;)
    {
        const auto got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ::close(fd);
            if (got == 0)
                return text;
            error = "cannot read " + file.getFullPathName() + ": " + juce::String(std::strerror(errno));
            return std::nullopt;
        }
        text.append(chunk.data(), static_cast<size_t>(got));
    }
}

std::string lineOf(const RenderJob& job, const RenderedFile& result)
{
    Json line;
    line["input"] = jsonline::fromText(job.input.getFullPathName());
    line["output"] = jsonline::fromText(job.output.getFullPathName());
    line["sample_rate"] = result.sampleRate;
    line["duration"] = result.audioSeconds;
    line["line_seed"] = job.line.seed;
    line["block"] = job.line.blockSize;
    line["tail"] = job.line.keepTail;
    line["bits"] = job.bits;
    line["parameters"] = jsonline::fromVar(result.parameters);
    line["frames"] = framesPerStatus(result.frames);
    if (result.codecFrames)
    {
        line["frames"][kLostCodecFrames] = result.codecFrames->lost;
        line["frames"][kDamagedCodecFrames] = result.codecFrames->damaged;
        line["frames"][kUnsentCodecFrames] = result.codecFrames->unsent;
    }
    if (result.call)
        line["call"] = callOf(*result.call);
    line["version"] = linebird::kVersion;
    return jsonline::toText(line);
}

std::map<juce::String, std::string> linesByOutput(std::string_view text, const juce::File& folder)
{
    std::map<juce::String, std::string> lines;
    forEachLine(text,
                [&](std::string_view line)
                {
                    juce::String error;
                    const auto parsed = jsonline::parse(line, error);
                    juce::File output;
                    if (parsed && parsed->is_object() && parsed->contains("output") &&
                        readPath((*parsed)["output"], "output", folder, output, error))
                        lines[output.getFullPathName()] = std::string(line);
                });
    return lines;
}
} // namespace manifest
} // namespace linebird::render

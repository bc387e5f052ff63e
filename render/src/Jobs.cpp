/*
 * Turns the options of a run into a list of render jobs, refuses lists whose files would collide,
 * and carries jobs and results as JSON text. planBatch takes the jobs from a manifest or makes one
 * for each input, checks them, and only then sets aside the outputs that can stay. A job written
 * by jobToJson is read and rendered by renderJob, whose answer resultFromJson reads, so the keys
 * of writer and reader have to agree. The checks take a non-empty error string as a refusal, so
 * planning has to start with an empty one.
 */
#include "render/Jobs.h"

#include "render/FileIdentity.h"
#include "render/JsonLine.h"
#include "render/Manifest.h"
#include "render/OutputFormats.h"
#include "render/Records.h"
#include "render/Variation.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace linebird::render
{
namespace
{
using jsonline::Json;

// A file's key is its name: outputs are named after it, so no two files of a batch share one.
juce::String keyOf(const juce::File& input)
{
    return input.getFileName();
}

RenderJob jobFor(const juce::File& input, const RenderOptions& options)
{
    RenderJob job{
        input, options.outputFor(input),
        LineSetup{options.presetState, options.settings, options.seed, options.blockSize, options.keepTail},
        options.bits};
    if (!options.variations.empty())
    {
        // The draw depends on the file's name, the seed and the variations, not on the file's
        // folder or its place in the batch, so adding or reordering inputs leaves the other files'
        // draws alone.
        const auto drawn = drawFor(keyOf(input), options.seed, options.variations);
        job.line.seed = drawn.lineSeed;
        // Drawn settings go behind those given for the whole run: two given and three drawn make a
        // list of five, in that order.
        job.line.settings.insert(job.line.settings.end(), drawn.settings.begin(), drawn.settings.end());
    }
    return job;
}

// Files of the run by what they are, so that a path finds its file however it is spelled.
class FilesOfRun
{
public:
    // emplace keeps the first file added under an identity, so a second spelling changes nothing
    // and messages show the first.
    void add(const juce::File& file) { byIdentity.emplace(fileIdentity(file), file); }

    // Gives null when no file has this identity. The pointer leads into the map and stays good
    // while more files are added, since a std::map does not move its entries.
    const juce::File* find(const std::string& identity) const
    {
        const auto found = byIdentity.find(identity);
        return found != byIdentity.end() ? &found->second : nullptr;
    }

private:
    std::map<std::string, juce::File> byIdentity;
};

// A path as a message shows it: whole, unless it is too long to read in one line.
juce::String shown(const juce::File& file)
{
    const auto path = file.getFullPathName();
    return path.length() <= 200 ? path : path.substring(0, 200) + "...";
}

std::optional<std::vector<RenderJob>> jobsOfManifest(const RenderOptions& options, juce::String& error)
{
    const auto text = manifest::load(options.fromManifest, error);
    if (!text)
        return std::nullopt;
    const manifest::Reading reading{options.fromManifest.getFileName(),
                                    options.fromManifest.getParentDirectory(), options.outputDirectory};
    return manifest::jobsOf(*text, reading, error);
}

// With bits at 0 no depth was asked for, and finding a format is enough. The result is read from
// the error string, so text left in it by an earlier step would count as a failure here.
bool checkOutputFormat(const RenderJob& job, juce::AudioFormatManager& formats, juce::String& error)
{
    const auto& output = job.output;
    auto* format = outputformats::forFile(formats, output);
    if (format == nullptr)
        error = "cannot write '" + output.getFileExtension() + "' files: " + shown(output) +
                " (use .wav, .aiff, .flac, .ogg or .mp3)";
    else if (job.bits != 0 && !outputformats::bitDepth(*format, job.bits, job.bits))
        error = format->getFormatName() + " cannot hold " + juce::String(job.bits) +
                "-bit audio: " + shown(output);
    return error.isEmpty();
}

// Fills outputs as it goes, which is how a later job is caught writing to the file of an earlier
// one. The inputs have to be complete beforehand, because the first job's output may be the last
// job's input.
bool checkOutputs(const std::vector<RenderJob>& jobs, const FilesOfRun& inputs, FilesOfRun& outputs,
                  juce::String& error)
{
    juce::AudioFormatManager formats;
    outputformats::registerAll(formats);
    for (const auto& job : jobs)
    {
        const auto identity = fileIdentity(job.output);
        // Both of the first two cases would destroy an input; they differ only in whether it is
        // the job's own, for which one path in the message is enough.
        if (const auto* input = inputs.find(identity); input != nullptr && *input == job.input)
            error = "the output would overwrite its input " + shown(job.input);
        else if (input != nullptr)
            error = "the output " + shown(job.output) + " would overwrite the input " + shown(*input);
        else if (outputs.find(identity) != nullptr)
            error = "two inputs would both be written to " + shown(job.output);
        else if (checkOutputFormat(job, formats, error))
            outputs.add(job.output);
        if (error.isNotEmpty())
            return false;
    }
    return true;
}

// The status table and the manifest are records of the run, never in the place of its audio.
bool checkRecords(const BatchPlan& plan, const FilesOfRun& inputs, const FilesOfRun& outputs,
                  juce::String& error)
{
    for (const auto& [option, file] :
         {std::pair{"--status", plan.statusFile}, {"--manifest", plan.manifestFile}})
    {
        // A default File means the option was not given.
        if (file == juce::File())
            continue;
        const auto identity = fileIdentity(file);
        if (const auto* input = inputs.find(identity))
            error = juce::String(option) + " " + shown(file) + " would overwrite the input " + shown(*input);
        else if (outputs.find(identity) != nullptr)
            error = juce::String(option) + " " + shown(file) + " is an audio output of the run";
        if (error.isNotEmpty())
            return false;
    }
    // Identities are compared, so one file spelled in two ways is still caught. Both options have
    // to be set, as two absent ones are no clash.
    if (plan.statusFile != juce::File() && plan.manifestFile != juce::File() &&
        fileIdentity(plan.statusFile) == fileIdentity(plan.manifestFile))
    {
        error = "--status and --manifest name the same file " + shown(plan.statusFile);
        return false;
    }
    return true;
}

// Every missing input at once, the first few named: a dataset's missing half is one mistake (a
// wrong folder, an unmounted disk), not thousands.
bool checkInputsExist(const std::vector<RenderJob>& jobs, juce::String& error)
{
    constexpr int namedAtMost = 5;
    juce::StringArray missing;
    int count = 0;
    // Only missing files are counted, and the count goes on after the names stop. With seven
    // missing, the message says 7, names five and ends in dots; with exactly five it names them
    // all without dots.
    for (const auto& job : jobs)
        if (!job.input.existsAsFile() && ++count <= namedAtMost)
            missing.add(shown(job.input));
    if (count == 1)
        error = "cannot read " + missing[0] + ": no such file";
    else if (count > 1)
        error = juce::String(count) + " inputs are missing (no such file): " + missing.joinIntoString(", ") +
                (count > namedAtMost ? ", ..." : "");
    return count == 0;
}

bool checkJobs(const BatchPlan& plan, const RenderOptions& options, juce::String& error)
{
    if (!checkInputsExist(plan.jobs, error))
        return false;
    FilesOfRun inputs, outputs;
    // The manifest being read counts as an input, so neither an output nor a new --manifest file
    // may overwrite it.
    if (options.fromManifest != juce::File())
        inputs.add(options.fromManifest);
    for (const auto& job : plan.jobs)
        inputs.add(job.input);
    // The order matters: checkRecords looks into the outputs that checkOutputs has just gathered.
    return checkOutputs(plan.jobs, inputs, outputs, error) && checkRecords(plan, inputs, outputs, error);
}

// An output that exists stays as it is. Its records come from the run before where that run's
// records hold them; otherwise its input goes through the line again for them, writing nothing.
void keepExistingOutputs(BatchPlan& plan)
{
    const PreviousRecords previous(plan, [](const juce::String&) { return false; });
    const auto recordsWanted = plan.statusFile != juce::File() || plan.manifestFile != juce::File();
    std::vector<RenderJob> toRender;
    for (auto& job : plan.jobs)
    {
        // A kept output is stored with the number of jobs to render ahead of it, which preserves
        // its place in the run. If only the second of three outputs exists and can stay, it is
        // kept with 1, and the first and third are left to render. Without a status table or
        // manifest to write, existing is reason enough to be kept.
        if (!job.output.existsAsFile())
            toRender.push_back(std::move(job));
        else if (!recordsWanted || previous.describe(job.output))
            plan.kept.push_back({job.output, toRender.size()});
        else
        {
            job.recordOnly = true;
            toRender.push_back(std::move(job));
        }
    }
    plan.jobs = std::move(toRender);
}

// Pairs in a list, rather than an object keyed by id, keep the order of the settings and an id
// that occurs twice.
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
    // A guess at the row length that saves regrowing the text. A frame from 0.02 to 0.04 seconds
    // with status 1 becomes "0.020000,0.040000,1;", which is 20 characters.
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

// Stops without an error at the first row that does not fit and returns the rows before it:
// "0.000000,0.020000,0;0.02" gives one frame, because no comma follows the second start time.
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
        // The step past each separator is taken only after the separator has been seen, so reading
        // never passes the end of the text.
        frame.status = static_cast<int>(std::strtol(end + 1, &end, 10));
        if (*end != ';')
            break;
        frames.push_back(frame);
        at = end + 1;
    }
    return frames;
}

// The key is looked for first because indexing a const JSON object needs the key to be there.
bool isText(const Json& json, const char* key)
{
    return json.contains(key) && json[key].is_string();
}

// A number written with a fraction, such as 2.0, does not count as whole.
bool isWholeNumber(const Json& json, const char* key)
{
    return json.contains(key) && json[key].is_number_integer();
}

// Covers the presence and type of the fields jobFromJson reads without further checks. A field
// added there has to be added here too.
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
    // The order of the tests matters: settingsFit indexes "settings", so it may run only once that
    // is known to be a list.
    return json.is_object() && isText(json, "input") && isText(json, "output") && isText(json, "preset") &&
           json.contains("settings") && json["settings"].is_array() && settingsFit() &&
           isWholeNumber(json, "line_seed") && isWholeNumber(json, "block") && isWholeNumber(json, "bits") &&
           json.contains("tail") && json["tail"].is_boolean() && json.contains("record_only") &&
           json["record_only"].is_boolean();
}
} // namespace

// Gives no plan, and a reason in error, as soon as one step fails. It writes no audio itself; the
// plan holds what is to be rendered and what is kept.
std::optional<BatchPlan> planBatch(const RenderOptions& options, juce::String& error)
{
    BatchPlan plan{{}, {}, options.statusFile, options.manifestFile, options.jobs};
    if (options.fromManifest != juce::File())
    {
        auto recorded = jobsOfManifest(options, error);
        if (!recorded)
            return std::nullopt;
        // A manifest can be read without fault and still list nothing. For plain inputs,
        // planFromArguments refuses the empty list before it gets here.
        if (recorded->empty())
        {
            error = "no file to render: " + options.fromManifest.getFileName() + " lists none";
            return std::nullopt;
        }
        plan.jobs = std::move(*recorded);
    }
    else
    {
        for (const auto& input : options.inputs)
            plan.jobs.push_back(jobFor(input, options));
    }
    if (!checkJobs(plan, options, error))
        return std::nullopt;
    // Comes after the checks, so a missing input or a clash refuses the run even where the output
    // exists already and would have been kept.
    if (options.skipExisting)
        keepExistingOutputs(plan);
    return plan;
}

std::optional<BatchPlan> planFromArguments(const juce::StringArray& args, juce::String& error)
{
    const auto options = parseRenderOptions(args, error);
    if (!options)
        return std::nullopt;
    // Requests for help, the parameter list or the version leave nothing to plan, so they are
    // answered like a call without files.
    if (options->showHelp || options->listParameters || options->showVersion ||
        (options->inputs.isEmpty() && options->fromManifest == juce::File()))
    {
        error = "no file to render";
        return std::nullopt;
    }
    auto plan = planBatch(*options, error);
    // The folder is made only once the plan stands, so a run refused by the checks does not leave
    // an empty one behind.
    if (plan && options->outputDirectory != juce::File() && !options->outputDirectory.createDirectory())
    {
        error = "cannot create " + options->outputDirectory.getFullPathName();
        return std::nullopt;
    }
    return plan;
}

namespace
{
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

// Text that is not a job skips the rendering and gives a result with the reason in its error, so
// renderJob answers with JSON in either case.
RenderedFile renderedJob(const juce::String& jobJson)
{
    RenderedFile result;
    if (const auto job = jobFromJson(jobJson, result.error))
    {
        // renderFile needs somewhere to report its progress; nothing here reads it.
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
    // The preset is binary, which JSON text cannot hold. JUCE's encoding puts the byte count and a
    // dot before the data and is not standard base64, so it has to be read back with
    // fromBase64Encoding.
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
    // The parser's own message is replaced, so bad JSON and JSON of the wrong shape read the same
    // to the caller.
    if (!json || !isJob(*json))
    {
        error = "not a render job";
        return std::nullopt;
    }
    const auto& fields = *json;
    // The block size is read in 64 bits and limited before it is narrowed to int: 0 becomes 1, and
    // anything above kLargestBlock becomes kLargestBlock. The preset and settings start empty and
    // are filled in below.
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
    // The key is left out when there are no counts, which resultFromJson turns back into an empty
    // optional rather than zeros. The order of the three numbers is their only label.
    if (result.codecFrames)
        json["codec_frames"] = {result.codecFrames->packets, result.codecFrames->lost,
                                result.codecFrames->damaged};
    return juce::String::fromUTF8(jsonline::toText(json).c_str());
}

// Only a boolean "ok" is required. Other fields that are absent fall back to an empty text, 0.0 or
// nothing, so a short result such as a failure can still be read.
RenderedFile resultFromJson(const juce::String& text)
{
    juce::String error;
    const auto json = jsonline::parse(text.toStdString(), error);
    // Dereferences json, so it may be called only after the test below has shown that there is an
    // object.
    const auto number = [&json](const char* key)
    { return json->contains(key) && (*json)[key].is_number() ? (*json)[key].get<double>() : 0.0; };
    if (!json || !json->is_object() || !json->contains("ok") || !(*json)["ok"].is_boolean())
        return {false, "not a render result", 0.0, 0.0, {}, {}, {}};
    RenderedFile result{(*json)["ok"].get<bool>(),
                        isText(*json, "error") ? jsonline::textOf((*json)["error"]) : juce::String(),
                        number("sample_rate"),
                        number("duration"),
                        {},
                        json->contains("parameters") ? jsonline::toVar((*json)["parameters"]) : juce::var(),
                        std::nullopt};
    if (isText(*json, "frames"))
        result.frames = framesOfText((*json)["frames"].get<std::string>());
    // Taken only as a list of exactly three whole numbers: [250, 3, 1] reads as 250 packets, 3
    // lost and 1 damaged. In any other shape the counts stay empty and the rest of the result
    // still stands.
    if (const auto counts = json->find("codec_frames");
        counts != json->end() && counts->is_array() && counts->size() == 3 &&
        std::all_of(counts->begin(), counts->end(), [](const auto& n) { return n.is_number_integer(); }))
        result.codecFrames =
            linebird::CodecPath::Counts{(*counts)[0].get<juce::int64>(), (*counts)[1].get<juce::int64>(),
                                        (*counts)[2].get<juce::int64>()};
    return result;
}
} // namespace linebird::render

/*
 * Turns options or a recorded manifest into a checked list of render jobs, and carries jobs and
 * results to and from JSON. planBatch builds the jobs from the inputs or from the manifest, checks
 * them together and then drops those already rendered if asked. renderJob takes one job as JSON
 * through the render and back to JSON, so it can run in another process. writeBatchRecords pairs
 * results with the plan's jobs by index, and the manifest it writes can be read back by
 * jobsOfManifest to plan the same jobs again.
 */
#include "Jobs.h"

#include "Interruption.h"
#include "OutputFormats.h"
#include "StatusTable.h"
#include "Variation.h"

#include <set>

namespace
{
// A file's key is its name: outputs are named after it, so no two files of a batch share one.
juce::String keyOf(const juce::File& input)
{
    return input.getFileName();
}

// Without variations every file gets the options' seed and settings unchanged.
RenderJob jobFor(const juce::File& input, const RenderOptions& options)
{
    RenderJob job{
        input, options.outputFor(input),
        LineSetup{options.presetState, options.settings, options.seed, options.blockSize, options.keepTail},
        options.bits};
    if (!options.variations.empty())
    {
        // The draw is given the file's name, the seed and the variations, and nothing about the
        // file's place in the batch. Drawn settings go after the common ones, so that order must
        // be kept wherever the list is passed on.
        const auto drawn = drawFor(keyOf(input), options.seed, options.variations);
        job.line.seed = drawn.lineSeed;
        job.line.settings.insert(job.line.settings.end(), drawn.settings.begin(), drawn.settings.end());
    }
    return job;
}

// An array of [id, value] pairs rather than an object, so the order and any repeated id survive
// the trip to jobFromJson.
juce::var settingsAsJson(const std::vector<ParameterSetting>& settings)
{
    juce::Array<juce::var> list;
    for (const auto& setting : settings)
        list.add(juce::Array<juce::var>{setting.id, setting.value});
    return list;
}

// resultFromJson reads these triples by position: start, end, status.
juce::var framesAsJson(const std::vector<FrameStatus>& frames)
{
    juce::Array<juce::var> list;
    for (const auto& frame : frames)
        list.add(juce::Array<juce::var>{frame.startSeconds, frame.endSeconds, frame.status});
    return list;
}

// Every label gets an entry, even with a count of 0. A status out of range is counted at the
// nearest end: -1 as 0, and 7 as 2.
juce::var framesPerStatus(const std::vector<FrameStatus>& frames)
{
    std::array<int, 3> counts{};
    for (const auto& frame : frames)
        ++counts[static_cast<size_t>(juce::jlimit(0, 2, frame.status))];
    auto* perStatus = new juce::DynamicObject;
    for (int status = 0; status < 3; ++status)
        perStatus->setProperty(statusLabel(status), counts[static_cast<size_t>(status)]);
    return perStatus;
}

// Rebuilds a job from one manifest entry. The preset state stays empty, since the recorded
// parameters are turned into settings instead. Of the options only the output folder is used:
// /a/x.wav recorded and /b given makes /b/x.wav.
std::optional<RenderJob> recordedJob(const juce::var& entry, const RenderOptions& options,
                                     const LinebirdProcessor& reference, juce::String& error)
{
    // A line that is not JSON parses to an empty value and fails this same test. A missing block,
    // tail or bits is no mistake and takes the default given below.
    auto* parameters = entry["parameters"].getDynamicObject();
    if (!entry.hasProperty("input") || !entry.hasProperty("output") || parameters == nullptr)
    {
        error = "it is not a manifest line: no input, output or parameters";
        return std::nullopt;
    }
    const auto input = juce::File(entry["input"].toString());
    const auto recordedOutput = juce::File(entry["output"].toString());
    RenderJob job{input,
                  options.outputDirectory != juce::File()
                      ? options.outputDirectory.getChildFile(recordedOutput.getFileName())
                      : recordedOutput,
                  LineSetup{{},
                            {},
                            static_cast<juce::int64>(entry["line_seed"]),
                            static_cast<int>(entry.getProperty("block", 512)),
                            static_cast<bool>(entry.getProperty("tail", false))},
                  static_cast<int>(entry.getProperty("bits", 0))};
    for (const auto& [id, value] : parameters->getProperties())
    {
        // Goes through settingFrom as id=value text, so a setting it turns down ends the job with
        // settingFrom's own error.
        const auto setting = settingFrom(id.toString() + "=" + value.toString(), reference, error);
        if (!setting)
            return std::nullopt;
        job.line.settings.push_back(*setting);
    }
    return job;
}

// The first bad line discards the whole manifest; no partial list of jobs is returned.
std::optional<std::vector<RenderJob>> jobsOfManifest(const RenderOptions& options, juce::String& error)
{
    if (!options.fromManifest.existsAsFile())
    {
        error = "cannot read " + options.fromManifest.getFullPathName() + ": no such file";
        return std::nullopt;
    }
    const auto text = options.fromManifest.loadFileAsString();
    // One processor serves all the lines, and only to check their settings against.
    const LinebirdProcessor reference;
    std::vector<RenderJob> jobs;
    int lineNumber = 0;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        ++lineNumber;
        if (line.trim().isEmpty())
            continue;
        const auto job = recordedJob(juce::JSON::parse(line), options, reference, error);
        if (!job)
        {
            error = options.fromManifest.getFileName() + " line " + juce::String(lineNumber) + ": " + error;
            return std::nullopt;
        }
        jobs.push_back(*job);
    }
    return jobs;
}

// Every missing input at once, the first few named: a dataset's missing half is one mistake (a
// wrong folder, an unmounted disk), not thousands.
bool checkInputsExist(const std::vector<RenderJob>& jobs, juce::String& error)
{
    constexpr int namedAtMost = 5;
    juce::StringArray missing;
    int count = 0;
    // count rises for each missing file, but only the first five are named: with 7 missing, the
    // message says 7, lists five paths and ends in an ellipsis.
    for (const auto& job : jobs)
        if (!job.input.existsAsFile() && ++count <= namedAtMost)
            missing.add(job.input.getFullPathName());
    if (count == 1)
        error = "cannot read " + missing[0] + ": no such file";
    else if (count > 1)
        error = juce::String(count) + " inputs are missing (no such file): " + missing.joinIntoString(", ") +
                (count > namedAtMost ? ", ..." : "");
    return count == 0;
}

// Stops at the first job with a mistake. error must come in empty, because text in it is what
// marks a job as failed.
bool checkJobs(const std::vector<RenderJob>& jobs, juce::String& error)
{
    if (!checkInputsExist(jobs, error))
        return false;
    juce::AudioFormatManager formats;
    outputformats::registerAll(formats);
    // Full paths already claimed by earlier jobs; a failed insert means a second job would replace
    // the first one's output.
    std::set<juce::String> outputs;
    for (const auto& job : jobs)
    {
        // An asked bit depth is tested here without opening the input, so it also stands in for
        // the input's own depth. With 0 the choice depends on the input and is left to the render.
        const auto& output = job.output;
        if (output == job.input)
            error = "the output would overwrite its input " + job.input.getFullPathName();
        else if (!outputs.insert(output.getFullPathName()).second)
            error = "two inputs would both be written to " + output.getFullPathName();
        else if (auto* format = outputformats::forFile(formats, output); format == nullptr)
            error = "cannot write '" + output.getFileExtension() + "' files: " + output.getFullPathName() +
                    " (use .wav, .aiff, .flac, .ogg or .mp3)";
        else if (job.bits != 0 && !outputformats::bitDepth(*format, job.bits, job.bits))
            error = format->getFormatName() + " cannot hold " + juce::String(job.bits) +
                    "-bit audio: " + output.getFullPathName();
        if (error.isNotEmpty())
            return false;
    }
    return true;
}

} // namespace

// plan.jobs can be shorter than the list of inputs once existing outputs are skipped, so results
// must be matched to plan.jobs and not to the options.
std::optional<BatchPlan> planBatch(const RenderOptions& options, juce::String& error)
{
    BatchPlan plan{{}, options.statusFile, options.manifestFile, options.jobs};
    // A manifest takes precedence over the inputs, and its jobs bypass jobFor: they keep their
    // recorded seeds and settings, and no variation is drawn.
    if (options.fromManifest != juce::File())
    {
        auto recorded = jobsOfManifest(options, error);
        if (!recorded)
            return std::nullopt;
        plan.jobs = std::move(*recorded);
    }
    else
    {
        for (const auto& input : options.inputs)
            plan.jobs.push_back(jobFor(input, options));
    }
    // Checked before anything is skipped, so a mistake in a job whose output already exists is
    // still reported.
    if (!checkJobs(plan.jobs, error))
        return std::nullopt;
    if (options.skipExisting)
        plan.jobs.erase(std::remove_if(plan.jobs.begin(), plan.jobs.end(),
                                       [](const RenderJob& job) { return job.output.existsAsFile(); }),
                        plan.jobs.end());
    return plan;
}

std::optional<BatchPlan> planFromArguments(const juce::StringArray& args, juce::String& error)
{
    const auto options = parseRenderOptions(args, error);
    if (!options)
        return std::nullopt;
    if (options->showHelp || options->listParameters ||
        (options->inputs.isEmpty() && options->fromManifest == juce::File()))
    {
        error = "no file to render";
        return std::nullopt;
    }
    // Made before the plan is checked, so the folder can exist even when planning then fails.
    if (options->outputDirectory != juce::File() && !options->outputDirectory.createDirectory())
    {
        error = "cannot create " + options->outputDirectory.getFullPathName();
        return std::nullopt;
    }
    return planBatch(*options, error);
}

// The format manager and the progress value belong to this call, so nothing here is shared between
// jobs. If the text is no job, result keeps its default of not succeeded, along with the reason.
juce::String renderJob(const juce::String& jobJson)
{
    RenderedFile result;
    if (const auto job = jobFromJson(jobJson, result.error))
    {
        juce::AudioFormatManager formats;
        outputformats::registerAll(formats);
        std::atomic<float> progress{0.0f};
        result = renderFile(*job, formats, progress);
    }
    return resultToJson(result);
}

// The keys must match those jobFromJson reads.
juce::String jobToJson(const RenderJob& job)
{
    auto* json = new juce::DynamicObject;
    json->setProperty("input", job.input.getFullPathName());
    json->setProperty("output", job.output.getFullPathName());
    // JUCE's own encoding, with the byte count ahead of the data, so it needs fromBase64Encoding
    // to read it and not a standard Base64 decoder.
    json->setProperty("preset", job.line.presetState.toBase64Encoding());
    json->setProperty("settings", settingsAsJson(job.line.settings));
    json->setProperty("line_seed", job.line.seed);
    json->setProperty("block", job.line.blockSize);
    json->setProperty("tail", job.line.keepTail);
    json->setProperty("bits", job.bits);
    return juce::JSON::toString(juce::var(json), true);
}

// Only input, output and a settings array are required. The other keys have no defaults here,
// unlike in recordedJob, because jobToJson writes all of them.
std::optional<RenderJob> jobFromJson(const juce::String& text, juce::String& error)
{
    const auto json = juce::JSON::parse(text);
    const auto* settings = json["settings"].getArray();
    if (!json.hasProperty("input") || !json.hasProperty("output") || settings == nullptr)
    {
        error = "not a render job";
        return std::nullopt;
    }
    RenderJob job{juce::File(json["input"].toString()), juce::File(json["output"].toString()),
                  LineSetup{{},
                            {},
                            static_cast<juce::int64>(json["line_seed"]),
                            static_cast<int>(json["block"]),
                            static_cast<bool>(json["tail"])},
                  static_cast<int>(json["bits"])};
    // Decoded after the job is built because fromBase64Encoding fills an existing block in place.
    job.line.presetState.fromBase64Encoding(json["preset"].toString());
    for (const auto& setting : *settings)
        job.line.settings.push_back({setting[0].toString(), static_cast<float>(setting[1])});
    return job;
}

juce::String resultToJson(const RenderedFile& result)
{
    auto* json = new juce::DynamicObject;
    json->setProperty("ok", result.succeeded);
    json->setProperty("error", result.error);
    json->setProperty("sample_rate", result.sampleRate);
    json->setProperty("duration", result.audioSeconds);
    json->setProperty("frames", framesAsJson(result.frames));
    json->setProperty("parameters", result.parameters);
    return juce::JSON::toString(juce::var(json), true);
}

// A missing key converts to false, zero or empty text, so text that is not JSON reads as a failed
// render with no frames.
RenderedFile resultFromJson(const juce::String& text)
{
    const auto json = juce::JSON::parse(text);
    RenderedFile result{static_cast<bool>(json["ok"]),
                        json["error"].toString(),
                        static_cast<double>(json["sample_rate"]),
                        static_cast<double>(json["duration"]),
                        {},
                        json["parameters"]};
    if (const auto* frames = json["frames"].getArray())
        for (const auto& frame : *frames)
            result.frames.push_back(
                {static_cast<double>(frame[0]), static_cast<double>(frame[1]), static_cast<int>(frame[2])});
    return result;
}

// recordedJob reads back the input, output, seed, block, tail, bits and parameters; the remaining
// entries are for the reader of the manifest. bits is the depth asked for, so a 0 stays 0 and the
// choice is made again on a repeat.
juce::var manifestEntry(const RenderJob& job, const RenderedFile& result)
{
    auto* entry = new juce::DynamicObject;
    entry->setProperty("input", job.input.getFullPathName());
    entry->setProperty("output", job.output.getFullPathName());
    entry->setProperty("sample_rate", result.sampleRate);
    entry->setProperty("duration", result.audioSeconds);
    entry->setProperty("line_seed", job.line.seed);
    entry->setProperty("block", job.line.blockSize);
    entry->setProperty("tail", job.line.keepTail);
    entry->setProperty("bits", job.bits);
    entry->setProperty("parameters", result.parameters);
    entry->setProperty("frames", framesPerStatus(result.frames));
    entry->setProperty("version", JucePlugin_VersionString);
    return entry;
}

// results may not be longer than plan.jobs, since one index serves both. The status table goes
// first, and if it fails the manifest is not written.
bool writeBatchRecords(const BatchPlan& plan, const std::vector<RenderedFile>& results, juce::String& error)
{
    if (plan.statusFile != juce::File())
    {
        // Holds pointers into results rather than copies of the frames, so results must stay
        // unchanged until the table is written.
        std::vector<LabelledFile> labelled;
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i].succeeded)
                labelled.push_back({plan.jobs[i].output, &results[i].frames});
        if (!writeStatusTable(plan.statusFile, labelled, error))
            return false;
    }
    if (plan.manifestFile == juce::File())
        return true;
    // The lambda captures by reference, which works because writeWhole calls it before returning.
    // Each successful render becomes one line of JSON.
    return interruption::writeWhole(
        plan.manifestFile,
        [&](juce::OutputStream& out)
        {
            for (size_t i = 0; i < results.size(); ++i)
                if (results[i].succeeded)
                    out << juce::JSON::toString(manifestEntry(plan.jobs[i], results[i]), true) << "\n";
        },
        error);
}

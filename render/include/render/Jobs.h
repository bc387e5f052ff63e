#pragma once

#include "render/FileRender.h"

namespace linebird::render
{
// What a command line renders: a job for every file with its own settings, and where the batch's
// records go.
struct BatchPlan
{
    std::vector<RenderJob> jobs;
    // The files --skip-existing leaves as they are, whose records the run before wrote: each goes
    // before the job of the index given, in the order of the inputs.
    struct Kept
    {
        juce::File output;
        size_t beforeJob;
    };
    std::vector<Kept> kept;
    juce::File statusFile, manifestFile;
    int parallelJobs = 0; // 0: one per core
};

// The jobs of the options' inputs (or of the manifest they name), each file's --vary draws taken,
// and every output checked before any file is touched: none may be an input of the run, however
// the path is spelled, nor may the status table or the manifest be an input, an output or the
// other. With --skip-existing, an output that exists is kept, and made a record-only job when the
// records it would need are missing. On a mistake, nothing, with one line for the
// user in `error`.
std::optional<BatchPlan> planBatch(const RenderOptions& options, juce::String& error);

// A command line as linebird-render takes it, planned, for a tool that renders the jobs elsewhere;
// the output folder (-d) is made here once the plan stands, before any job runs. Nothing for a command line
// that renders no file (--help, --list, --save-preset alone).
std::optional<BatchPlan> planFromArguments(const juce::StringArray& args, juce::String& error);

// One job given as JSON, rendered to its output file; the render as JSON (resultToJson). A job
// that is not one fails as a file would, with the reason.
juce::String renderJob(const juce::String& jobJson);
// The same render, as it came out.
RenderedFile renderedJob(const juce::String& jobJson);

// A job or a file's render as one line of JSON, to go to another process or machine and come back
// the same.
juce::String jobToJson(const RenderJob& job);
std::optional<RenderJob> jobFromJson(const juce::String& text, juce::String& error);
juce::String resultToJson(const RenderedFile& result);
RenderedFile resultFromJson(const juce::String& text);

// The status table and the manifest, when the plan asks for them, describing every output of the
// run that exists, in the order of the inputs: a file rendered now by its render, and a file left
// as it was (kept, failed or not reached) by the records of the run before, where they describe it.
// `results` go with `plan.jobs`.
bool writeBatchRecords(const BatchPlan& plan, const std::vector<RenderedFile>& results, juce::String& error);
} // namespace linebird::render

#pragma once

#include "FileRender.h"

// What a command line renders: a job for every file with its own settings, and where the batch's
// records go.
struct BatchPlan
{
    std::vector<RenderJob> jobs;
    juce::File statusFile, manifestFile;
    int parallelJobs = 0; // 0: one per core
};

// The jobs of the options' inputs (or of the manifest they name), each file's --vary draws taken,
// and every output checked before any file is touched. On a mistake, nothing, with one line for the
// user in `error`.
std::optional<BatchPlan> planBatch(const RenderOptions& options, juce::String& error);

// A command line as linebird-render takes it, planned, for a tool that renders the jobs elsewhere;
// the output folder (-d) is made here, before any job runs. Nothing for a command line that renders
// no file (--help, --list, --save-preset alone).
std::optional<BatchPlan> planFromArguments(const juce::StringArray& args, juce::String& error);

// One job given as JSON, rendered to its output file; the render as JSON (resultToJson). A job
// that is not one fails as a file would, with the reason.
juce::String renderJob(const juce::String& jobJson);

// A job or a file's render as one line of JSON, to go to another process or machine and come back
// the same.
juce::String jobToJson(const RenderJob& job);
std::optional<RenderJob> jobFromJson(const juce::String& text, juce::String& error);
juce::String resultToJson(const RenderedFile& result);
RenderedFile resultFromJson(const juce::String& text);

// What a manifest records of one rendered file.
juce::var manifestEntry(const RenderJob& job, const RenderedFile& result);

// The status table and the manifest, when the plan asks for them, with the files in the plan's
// order; a file that failed has no rows. `results` go with `plan.jobs`.
bool writeBatchRecords(const BatchPlan& plan, const std::vector<RenderedFile>& results, juce::String& error);

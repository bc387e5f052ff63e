#pragma once

#include "render/batch/BatchPlan.h"
#include "render/batch/RenderOptions.h"

#include <optional>

namespace linebird::render
{
// What a command line asks for before any file renders, taken alike by linebird-render, the
// cluster and Python, so the three answer one command line the same way.
namespace frontmatter
{
// What --help, --version or --list prints in the place of any render, the first of them the command
// line asks for; empty when it asks for none.
juce::String printout(const RenderOptions& options);

// The printout into `printed` for the caller to print, or else --save-preset written. Whether files
// are left to render; nothing on a mistake, with one line for the user in `error`.
std::optional<bool> takeRequestsBeforeFiles(const RenderOptions& options, juce::String& printed,
                                            juce::String& error);

// The batch planned, and the output folder (-d) made once the plan stands, before any job runs.
std::optional<BatchPlan> planWithOutputFolder(const RenderOptions& options, juce::String& error);

// A command line as linebird-render takes it, planned, for a tool that renders the jobs elsewhere.
// Nothing for a command line that renders no file (--help, --list, --save-preset alone).
std::optional<BatchPlan> planFromArguments(const juce::StringArray& args, juce::String& error);
} // namespace frontmatter
} // namespace linebird::render

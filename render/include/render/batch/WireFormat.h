#pragma once

#include "render/run/FileRender.h"

#include <optional>

namespace linebird::render
{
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
} // namespace linebird::render

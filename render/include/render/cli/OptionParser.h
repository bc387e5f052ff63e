#pragma once

#include "render/batch/RenderOptions.h"

#include <optional>

namespace linebird::render
{
// The command line, checked against the line's parameters, the presets and the output
// formats before any file is touched. On a mistake, returns nothing and puts one line for the
// user into `error`.
std::optional<RenderOptions> parseRenderOptions(const juce::StringArray& args, juce::String& error);
} // namespace linebird::render

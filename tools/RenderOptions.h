#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

struct ParameterSetting
{
    juce::String id;
    float value;
};

struct RenderOptions
{
    juce::File input, output;
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
};

// The command line, checked against the processor's own parameters before any file is touched.
// On a mistake, returns nothing and puts one line for the user into `error`.
std::optional<RenderOptions> parseRenderOptions(const juce::StringArray& args, juce::String& error);

juce::String renderUsage();

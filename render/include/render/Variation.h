#pragma once

#include "render/RenderOptions.h"

namespace linebird::render
{
// What a file's --vary draws give it depends only on the run's seed and the file's key, never on
// the order of the batch, the number of jobs or the machine.

// "ID=LO:HI" or "ID=A,B,C", each value as --set takes it. On a mistake, nothing, with one line for
// the user in `error` (an unknown ID points to `listing`, as assignmentFrom says).
std::optional<Variation> variationFrom(const juce::String& text, juce::String& error,
                                       const juce::String& listing = "--list");

struct FileDraw
{
    juce::int64 lineSeed; // the dropout and noise sequence of this file's line
    std::vector<ParameterSetting> settings;
};

// The draws of the file named `key`, in the order of `variations`.
FileDraw drawFor(const juce::String& key, juce::int64 runSeed, const std::vector<Variation>& variations);
} // namespace linebird::render

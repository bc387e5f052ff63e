#pragma once

#include "render/run/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <utility>
#include <vector>

namespace linebird::render
{
// --vary: a parameter that takes another value for every file, drawn from a range or picked from a
// list. What a file's draws give it depends only on the run's seed and the file's key, never on the
// order of the batch, the number of jobs or the machine.
struct Variation
{
    juce::String id;
    juce::NormalisableRange<float> range;           // the parameter's own, whose interval snaps a draw
    std::optional<std::pair<float, float>> between; // ID=LO:HI
    std::vector<float> picks;                       // ID=A,B,C
};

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

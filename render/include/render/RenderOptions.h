#pragma once

#include "line/state/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace linebird::render
{
struct ParameterSetting
{
    juce::String id;
    float value;
};

// --vary: a parameter that takes another value for every file, drawn from a range or picked from a
// list (Variation.h draws them).
struct Variation
{
    juce::String id;
    juce::NormalisableRange<float> range;           // the parameter's own, whose interval snaps a draw
    std::optional<std::pair<float, float>> between; // ID=LO:HI
    std::vector<float> picks;                       // ID=A,B,C
};

// The host block size a render plays in unless told otherwise.
constexpr int kDefaultBlockSize = 512;

struct RenderOptions
{
    juce::Array<juce::File> inputs;
    juce::File output;          // -o: where the one input goes
    juce::File outputDirectory; // -d: every input goes here under its own file name
    std::vector<ParameterSetting> settings;
    juce::MemoryBlock presetState; // the plug-in's own state blob; empty without --preset
    juce::File savePreset, statusFile;
    std::vector<Variation> variations; // --vary, drawn for each file in turn
    juce::File manifestFile;           // --manifest: a JSON line for every rendered file
    juce::File fromManifest;           // --from-manifest: the files and settings to render again
    bool skipExisting = false;
    int blockSize = kDefaultBlockSize;
    int bits = 0; // 0: the input's own
    bool keepTail = false;
    juce::int64 seed = linebird::kDefaultSeed;
    int jobs = 0; // 0: one per core
    bool listParameters = false, showHelp = false, showVersion = false;

    juce::File outputFor(const juce::File& input) const;
};

// A run's seed, from --seed or from Python, is a whole number from -kLargestSeed to kLargestSeed;
// seedRange() says so in messages: "from -4611686018427387903 to ...".
juce::String seedRange();
// "1 to 65536": the block sizes --block and a manifest take.
juce::String blockSizeRange();

// "ID=..." split into the parameter it names and the text after the '='. On an unknown ID,
// nothing, with one line for the user in `error` that points to `listing`, where the parameters are
// listed for the one who reads it.
struct Assignment
{
    const linebird::ParameterDeclaration& param;
    juce::String id, valueText;
};
std::optional<Assignment> assignmentFrom(const juce::String& text, juce::String& error,
                                         const juce::String& listing = "--list");

// "ID=VALUE" as --set takes it: a value in the parameter's own units, or a choice's text in any
// case and with or without spaces, dashes and underscores. The whole value is read: a number with
// anything after it is refused. On a mistake, nothing, with one line for the user in `error`.
std::optional<ParameterSetting> settingFrom(const juce::String& text, juce::String& error,
                                            const juce::String& listing = "--list");

// The command line, checked against the line's parameters, the presets and the output
// formats before any file is touched. On a mistake, returns nothing and puts one line for the
// user into `error`.
std::optional<RenderOptions> parseRenderOptions(const juce::StringArray& args, juce::String& error);

juce::String renderUsage();
juce::String renderHelp();
} // namespace linebird::render

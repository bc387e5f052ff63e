#pragma once

#include "line/Nonblocking.h"

#include <juce_core/juce_core.h>

#include <array>

namespace linebird
{
// The line's parameters, in the order hosts list them. Stored states name them by ID, so an ID never
// changes; a parameter added later goes at the end with the version it appeared in.
enum class Param
{
    bypass,
    type,
    quality,
    dropouts,
    gate,
    leveler,
    speaker,
    noise,
    noiseMode,
    mix,
    output,
    codec,
    jitter,
    drift,
    dtx,
    fec,
    bridge,
};
constexpr int kParameterCount = static_cast<int>(Param::bridge) + 1;

// One parameter as every face of the line knows it: the host's layout, the editor's controls, the
// renderer's --list and --set, the manifest and the Python module. Values are in the parameter's own
// units; a choice counts its choices from 0.
struct ParameterDeclaration
{
    Param param;
    juce::String id, name;
    float start, end, interval, defaultValue;
    juce::String unit;         // "%", "dB", "ms" or "ppm"; empty for a choice
    juce::StringArray choices; // empty unless a choice
    int version;               // the plug-in version that brought it, as hosts key automation

    bool isChoice() const noexcept { return !choices.isEmpty(); }

    // Came after the first build, whose stored states cannot name it: such a state loads it at its
    // default, so it plays as it did in the build that saved it.
    bool isNewerThanFirstBuild() const noexcept { return version > 1; }

    // The range as a host's parameter holds it, with the snapping and the conversions to and from
    // the host's 0 to 1 that the plug-in's parameter applies.
    juce::NormalisableRange<float> range() const;

    // What the parameter holds, read back in its own units, after a host or a state sets it to
    // `value`: snapped to the step and kept within the range, with every rounding of the way there
    // and back through 0 to 1, so a render reads the same number the plug-in does.
    float held(float value) const;

    // What the parameter holds before anything sets it.
    float initialValue() const;

    // The default as the parameter reports it, snapped to its step: what a stored state without a
    // value for the parameter loads as.
    float snappedDefault() const;

    // "Vintage", or the value to the step's decimals ("-0.4", not -0.3999996): how records show it.
    juce::var recorded(float value) const;
};

// Every parameter, in host order.
const std::array<ParameterDeclaration, kParameterCount>& parameters();
const ParameterDeclaration& declarationOf(Param param);
// The parameter with this ID; nullptr for none.
const ParameterDeclaration* findParameter(const juce::String& id);

// Every parameter's value as the line reads it for a block, in its own units, indexed by Param.
struct LineSettings
{
    std::array<float, kParameterCount> values;

    // Every parameter at its default.
    static LineSettings defaults();

    float operator[](Param param) const noexcept LINEBIRD_NONBLOCKING
    {
        return values[static_cast<size_t>(param)];
    }

    // Sets a parameter as a host would: the value held is the one the plug-in's parameter holds.
    void set(const ParameterDeclaration& declaration, float value);
};

// The line's version, as records give it.
constexpr const char* kVersion = LINEBIRD_VERSION;

// The seed of every instance of the plug-in; renders may choose another dropout and noise sequence.
constexpr juce::int64 kDefaultSeed = 1234;
// A seed from the outside is a whole number within +- this, 2^62 - 1.
constexpr juce::int64 kLargestSeed = std::numeric_limits<juce::int64>::max() / 2;
// How long the far end's room and echoes ring on after the voice stops.
constexpr double kTailSeconds = 0.1;
// The sample rates and host block sizes the line is made for.
constexpr int kLowestRate = 8000, kHighestRate = 384000;
constexpr int kLargestBlock = 65536;
} // namespace linebird

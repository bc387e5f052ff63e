#include "line/state/Parameters.h"

#include "line/LineProfile.h"
#include "line/codecs/CodecPath.h"
#include "line/codecs/VoiceCodec.h"

#include <cmath>

namespace linebird
{
namespace
{
ParameterDeclaration percent(Param param, const char* id, const char* name, float defaultValue)
{
    return {param, id, name, 0.0f, 100.0f, 1.0f, defaultValue, "%", {}, 1};
}

ParameterDeclaration choice(Param param, const char* id, const char* name, juce::StringArray choices,
                            int defaultIndex, int version = 1)
{
    const auto last = static_cast<float>(choices.size() - 1);
    return {param,  id, name, 0.0f, last, 1.0f, static_cast<float>(defaultIndex), {}, std::move(choices),
            version};
}

juce::StringArray lineTypeChoices()
{
    juce::StringArray choices;
    for (int index = 0; index < lineprofile::count; ++index)
        choices.add(lineprofile::at(index).choice);
    return choices;
}

// In the order of CodecChoice, the first naming the modelled codec: "Modelled" for the codec, "None"
// for the second codec a call may cross into.
juce::StringArray codecChoices(const char* first)
{
    juce::StringArray choices{first};
    for (const auto codec : kRealCodecs)
        choices.add(traitsOf(codec).choice);
    return choices;
}

constexpr int kCallNetworkVersion = 3;
using Network = CodecPath::Network;

ParameterDeclaration switchedOff(Param param, const char* id, const char* name)
{
    return choice(param, id, name, {"Off", "On"}, 0, kCallNetworkVersion);
}

std::array<ParameterDeclaration, kParameterCount> declare()
{
    return {{
        choice(Param::bypass, "bypass", "Bypass", {"Active", "Bypass"}, 0),
        choice(Param::type, "type", "Type", lineTypeChoices(), lineprofile::mobile),
        percent(Param::quality, "quality", "Quality", 60.0f),
        percent(Param::dropouts, "dropouts", "Dropouts", 0.0f),
        percent(Param::gate, "gate", "Gate", 40.0f),
        percent(Param::leveler, "leveler", "Leveler", 50.0f),
        percent(Param::speaker, "speaker", "Speaker", 30.0f),
        percent(Param::noise, "noise", "Noise", 20.0f),
        choice(Param::noiseMode, "noisemode", "Noise Mode", {"With Signal", "Always"}, 0),
        percent(Param::mix, "mix", "Mix", 100.0f),
        {Param::output, "output", "Output", -24.0f, 12.0f, 0.1f, 0.0f, "dB", {}, 1},
        choice(Param::codec, "codec", "Codec", codecChoices("Modelled"), 0, 2),
        {Param::jitter,
         "jitter",
         "Jitter",
         0.0f,
         Network::kLargestJitterMs,
         1.0f,
         0.0f,
         "ms",
         {},
         kCallNetworkVersion},
        {Param::drift,
         "drift",
         "Clock Drift",
         -Network::kLargestDriftPpm,
         Network::kLargestDriftPpm,
         1.0f,
         0.0f,
         "ppm",
         {},
         kCallNetworkVersion},
        switchedOff(Param::dtx, "dtx", "DTX"),
        switchedOff(Param::fec, "fec", "FEC"),
        choice(Param::bridge, "bridge", "Second Codec", codecChoices("None"), 0, kCallNetworkVersion),
    }};
}

// The conversions of the plug-in's parameters, as the framework's parameter classes make them: a
// choice's range maps 0 to 1 linearly onto its indices and snaps to the nearest one.
juce::NormalisableRange<float> choiceRange(float last)
{
    juce::NormalisableRange<float> range{
        0.0f, last, [](float, float end, float v) { return juce::jlimit(0.0f, end, v * end); },
        [](float, float end, float v) { return juce::jlimit(0.0f, 1.0f, v / end); },
        [](float start, float end, float v)
        { return static_cast<float>(juce::roundToInt(juce::jlimit(start, end, v))); }};
    range.interval = 1.0f;
    return range;
}

// A host's 0 to 1 for a value, and back, each snapped as the parameter snaps them.
float normalised(const juce::NormalisableRange<float>& range, float value)
{
    return range.convertTo0to1(range.snapToLegalValue(value));
}

float denormalised(const juce::NormalisableRange<float>& range, float proportion)
{
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, proportion)));
}
} // namespace

juce::NormalisableRange<float> ParameterDeclaration::range() const
{
    return isChoice() ? choiceRange(end) : juce::NormalisableRange<float>(start, end, interval);
}

// A host sets the parameter's 0 to 1, the parameter keeps the value that maps to, and the plug-in
// reads that back through 0 to 1 again.
float ParameterDeclaration::held(float value) const
{
    const auto r = range();
    const auto kept = denormalised(r, normalised(r, value));
    return denormalised(r, normalised(r, kept));
}

// The plug-in's parameter tree starts each parameter at its default's 0 to 1 mapped back without
// the last snap, then gives its new entry the snapped default, which the parameter takes as a host's
// value when the two differ.
float ParameterDeclaration::initialValue() const
{
    const auto r = range();
    const auto unsnapped = r.convertFrom0to1(normalised(r, defaultValue));
    const auto snapped = snappedDefault();
    return snapped == unsnapped ? unsnapped : held(snapped);
}

float ParameterDeclaration::snappedDefault() const
{
    const auto r = range();
    return denormalised(r, normalised(r, defaultValue));
}

juce::var ParameterDeclaration::recorded(float value) const
{
    if (isChoice())
        return choices[juce::roundToInt(value)];
    const auto step = static_cast<double>(interval);
    if (!(step > 0.0))
        return static_cast<double>(value);
    const auto decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    return juce::String(static_cast<double>(value), decimals).getDoubleValue();
}

const std::array<ParameterDeclaration, kParameterCount>& parameters()
{
    static const auto declared = declare();
    return declared;
}

const ParameterDeclaration& declarationOf(Param param)
{
    return parameters()[static_cast<size_t>(param)];
}

const ParameterDeclaration* findParameter(const juce::String& id)
{
    for (const auto& declaration : parameters())
        if (declaration.id == id)
            return &declaration;
    return nullptr;
}

LineSettings LineSettings::defaults()
{
    LineSettings settings{};
    for (const auto& declaration : parameters())
        settings.values[static_cast<size_t>(declaration.param)] = declaration.initialValue();
    return settings;
}

void LineSettings::set(const ParameterDeclaration& declaration, float value)
{
    values[static_cast<size_t>(declaration.param)] = declaration.held(value);
}
} // namespace linebird

#include "render/cli/ParameterList.h"

#include "line/LineProfile.h"
#include "line/codecs/CallQuality.h"
#include "line/codecs/VoiceCodec.h"
#include "line/state/FactoryPresets.h"
#include "line/state/Parameters.h"

#include <algorithm>
#include <cmath>

namespace linebird::render
{
namespace
{
juce::String rangeOf(const linebird::ParameterDeclaration& param)
{
    if (param.isChoice())
        return param.choices.joinIntoString(", ");
    return juce::String(param.start) + " to " + juce::String(param.end) + " " + param.unit;
}

juce::String defaultOf(const linebird::ParameterDeclaration& param)
{
    const auto value = param.snappedDefault();
    if (param.isChoice())
        return param.choices[juce::roundToInt(value)];
    return juce::String(value) + " " + param.unit;
}

juce::String column(const juce::String& text, int width)
{
    return text.paddedRight(' ', width) + " ";
}

// A column of the parameter table as wide as its heading and every parameter's entry, and one more.
template <typename Entry> int columnWidth(const char* heading, Entry entryOf)
{
    int width = juce::String(heading).length();
    for (const auto& param : linebird::parameters())
        width = std::max(width, entryOf(param).length());
    return width + 1;
}

// To a tenth, without a tenth that is nought.
juce::String tenths(double value)
{
    const auto rounded = std::round(value * 10.0) / 10.0;
    return juce::String(rounded, rounded == std::round(rounded) ? 0 : 1);
}

// "64k" as a rate reads: "64 kbit/s".
juce::String bitRate(const juce::String& mode)
{
    return mode.trimCharactersAtEnd("k") + " kbit/s";
}

// What a factory preset sets, as a shell would pass it to --set: type="AM Radio" quality=40.
juce::String settingsOf(const linebird::FactoryPreset& preset)
{
    juce::StringArray settings;
    for (const auto& [param, value] : preset.settings)
    {
        const auto& declaration = linebird::declarationOf(param);
        const auto text =
            declaration.isChoice() ? declaration.choices[juce::roundToInt(value)] : tenths(value);
        settings.add(declaration.id + "=" + (text.containsChar(' ') ? text.quoted() : text));
    }
    return settings.joinIntoString(" ");
}

// A mode's E-model values, and what it makes of a call that loses nothing over the codec's own delay.
juce::String qualityOf(const linebird::CodecTraits& traits, int mode)
{
    const auto& values = traits.modes[static_cast<size_t>(mode)];
    const auto delay = linebird::codecDelayMs(traits);
    const auto quality = linebird::estimateCallQuality(traits, mode, 0.0, 1.0, delay);
    return juce::String(quality.wideband ? "Ie,wb " : "Ie ") + tenths(values.ie) + ", Bpl " +
           tenths(values.bpl) + "; no loss, " + tenths(delay) + " ms one way: R " + tenths(quality.rating) +
           " (" + (quality.wideband ? "G.107.1" : "G.107") + "), MOS " + juce::String(quality.mos, 2);
}
} // namespace

juce::String parameterList()
{
    juce::String text = "Parameters (--set ID=VALUE, a value in the unit shown or a choice's text):\n";
    using Declaration = linebird::ParameterDeclaration;
    const auto idWidth = columnWidth("ID", [](const Declaration& param) { return param.id; });
    const auto nameWidth = columnWidth("NAME", [](const Declaration& param) { return param.name; });
    const auto rangeWidth = columnWidth("RANGE", rangeOf);
    text << "  " << column("ID", idWidth) << column("NAME", nameWidth) << column("RANGE", rangeWidth)
         << "DEFAULT\n";
    for (const auto& param : linebird::parameters())
        text << "  " << column(param.id, idWidth) << column(param.name, nameWidth)
             << column(rangeOf(param), rangeWidth) << defaultOf(param) << "\n";

    text << "\nLine types (--set type=NAME) and their pass bands:\n";
    const auto& types = linebird::declarationOf(linebird::Param::type).choices;
    for (int i = 0; i < types.size(); ++i)
    {
        const auto& profile = linebird::lineprofile::at(i);
        text << "  " << column(types[i], 13) << juce::String(profile.lowHz, 0) << " to "
             << juce::String(profile.highHz, 0) << " Hz" << (profile.codecAmount > 0.0f ? ", coded" : "")
             << "\n";
    }

    text << "\nReal codecs (--set codec=NAME; quality picks the mode, 0 the lowest bit rate, 100 the "
            "highest):\n";
    for (const auto codec : linebird::kRealCodecs)
    {
        const auto& traits = linebird::traitsOf(codec);
        juce::StringArray modes;
        for (const auto& mode : traits.modes)
            modes.add(bitRate(mode.name));
        text << "  " << column(traits.choice, 13) << traits.sampleRate / 1000 << " kHz, "
             << 1000 * traits.frameSamples / traits.sampleRate << "-ms packets, "
             << modes.joinIntoString(", ") << "\n";
        for (int mode = 0; mode < modes.size(); ++mode)
            text << "    " << column(modes[mode], 13) << qualityOf(traits, mode) << "\n";
    }

    text << "\nFactory presets (--preset NAME, quoted where it has spaces) and what each sets over the "
            "defaults:\n";
    for (const auto& preset : linebird::factoryPresets())
        text << "  " << column(preset.name, 26) << settingsOf(preset) << "\n";
    return text;
}
} // namespace linebird::render

/*
 * Turns the command line into a set of render options, or into one line of error text at the first
 * mistake. The arguments are walked once; each `--set` text is split at its first equals sign,
 * looked up in a processor made just for its parameter list, and kept in the parameter's own units
 * rather than as 0 to 1. Input, output and settings are only returned together, after the whole
 * line has passed.
 */
#include "RenderOptions.h"

#include "product/Processor.h"

namespace
{
std::optional<float> valueFromText(const juce::RangedAudioParameter& param, const juce::String& text)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&param))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase(text))
                return static_cast<float>(i);
    }
    // getFloatValue() gives 0 for text it cannot read, so a word such as "fast" has to be turned
    // away first. containsOnly() is true for an empty string, hence the second test.
    if (!text.containsOnly("0123456789.-+eE") || text.isEmpty())
        return std::nullopt;
    return text.getFloatValue();
}

bool parseSetting(const juce::String& text, LinebirdProcessor& reference, ParameterSetting& setting,
                  juce::String& error)
{
    const auto id = text.upToFirstOccurrenceOf("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf("=", false, false).trim();
    auto* param = reference.apvts.getParameter(id);
    // Without an equals sign the id would be the whole text, so a bare but valid id has to be
    // caught separately.
    if (!text.contains("=") || param == nullptr)
    {
        error = "unknown parameter '" + id + "' (see --list)";
        return false;
    }
    const auto value = valueFromText(*param, valueText);
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(param); choice != nullptr && !value)
    {
        error = "'" + valueText + "' for " + id + " is not one of: " + choice->choices.joinIntoString(", ");
        return false;
    }
    const auto& range = param->getNormalisableRange();
    if (!value || *value < range.start || *value > range.end)
    {
        error = "value '" + valueText + "' for " + id + " is outside " + juce::String(range.start) + " to " +
                juce::String(range.end);
        return false;
    }
    setting = {id, *value};
    return true;
}
} // namespace

juce::String renderUsage()
{
    return "usage: linebird-render [--set ID=VALUE]... [--block N] INPUT -o OUTPUT";
}

std::optional<RenderOptions> parseRenderOptions(const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray inputs;
    LinebirdProcessor reference; // the parameters' own ids, ranges and choices
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // An option that comes last has no value to take; it then falls through to the "unknown
        // option" branch.
        const bool hasValue = i + 1 < args.size();
        if ((arg == "-o" || arg == "--output") && hasValue)
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else if (arg == "--set" && hasValue)
        {
            ParameterSetting setting;
            if (!parseSetting(args[++i], reference, setting, error))
                return std::nullopt;
            options.settings.push_back(setting);
        }
        else if (arg == "--block" && hasValue)
        {
            // Text that is not a number reads as 0 and fails the lower bound.
            options.blockSize = args[++i].getIntValue();
            if (options.blockSize < 1 || options.blockSize > 65536)
            {
                error = "block size must be 1 to 65536";
                return std::nullopt;
            }
        }
        else if (arg.startsWith("-"))
        {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        else
            inputs.add(arg);
    }
    if (inputs.size() != 1 || options.output == juce::File())
    {
        error = renderUsage();
        return std::nullopt;
    }
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile(inputs[0]);
    return options;
}

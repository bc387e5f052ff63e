#include "render/ParameterList.h"

#include "plugin/Processor.h"

namespace
{
juce::String rangeOf(const juce::RangedAudioParameter& param)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&param))
        return choice->choices.joinIntoString(", ");
    const auto& range = param.getNormalisableRange();
    return juce::String(range.start) + " to " + juce::String(range.end) + " " + param.getLabel();
}

juce::String defaultOf(const juce::RangedAudioParameter& param)
{
    const auto value = param.convertFrom0to1(param.getDefaultValue());
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&param))
        return choice->choices[juce::roundToInt(value)];
    return juce::String(value) + " " + param.getLabel();
}

juce::String column(const juce::String& text, int width)
{
    return text.paddedRight(' ', width) + " ";
}
} // namespace

juce::String parameterList()
{
    LinebirdProcessor processor;
    juce::String text = "Parameters (--set ID=VALUE, a value in the unit shown or a choice's text):\n";
    text << "  " << column("ID", 10) << column("NAME", 11) << column("RANGE", 68) << "DEFAULT\n";
    for (auto* base : processor.getParameters())
    {
        const auto& param = dynamic_cast<const juce::RangedAudioParameter&>(*base);
        text << "  " << column(param.paramID, 10) << column(param.getName(64), 11)
             << column(rangeOf(param), 68) << defaultOf(param) << "\n";
    }

    text << "\nLine types (--set type=NAME) and their pass bands:\n";
    const auto& types =
        dynamic_cast<const juce::AudioParameterChoice&>(*processor.apvts.getParameter("type"));
    for (int i = 0; i < types.choices.size(); ++i)
    {
        const auto& profile = LinebirdProcessor::profile(i);
        text << "  " << column(types.choices[i], 13) << juce::String(profile.lowHz, 0) << " to "
             << juce::String(profile.highHz, 0) << " Hz" << (profile.codecAmount > 0.0f ? ", coded" : "")
             << "\n";
    }
    return text;
}

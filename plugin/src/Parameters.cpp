#include "plugin/Processor.h"

namespace
{
juce::AudioParameterFloatAttributes unitLabel(const char* text)
{
    return juce::AudioParameterFloatAttributes().withLabel(text);
}

std::unique_ptr<juce::AudioParameterFloat> percent(const char* id, const char* name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, name,
                                                       juce::NormalisableRange<float>(0.0f, 100.0f, 1.0f),
                                                       defaultValue, unitLabel("%"));
}

std::unique_ptr<juce::AudioParameterChoice> choice(const char* id, const char* name,
                                                   juce::StringArray choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, name, choices,
                                                        defaultIndex);
}

juce::StringArray lineChoices()
{
    juce::StringArray choices;
    for (int index = 0; index < lineprofile::count; ++index)
        choices.add(LinebirdProcessor::profile(index).choice);
    return choices;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout LinebirdProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;
    params.add(choice("bypass", "Bypass", {"Active", "Bypass"}, 0));
    params.add(choice("type", "Type", lineChoices(), lineprofile::mobile));
    params.add(percent("quality", "Quality", 60.0f));
    params.add(percent("dropouts", "Dropouts", 0.0f));
    params.add(percent("gate", "Gate", 40.0f));
    params.add(percent("leveler", "Leveler", 50.0f));
    params.add(percent("speaker", "Speaker", 30.0f));
    params.add(percent("noise", "Noise", 20.0f));
    params.add(choice("noisemode", "Noise Mode", {"With Signal", "Always"}, 0));
    params.add(percent("mix", "Mix", 100.0f));
    params.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"output", 1}, "Output", juce::NormalisableRange<float>(-24.0f, 12.0f, 0.1f), 0.0f,
        unitLabel("dB")));
    return params;
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing
{
// A parameter's value in its own units, as the processor reads it.
inline float plain(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return state.getRawParameterValue(id)->load();
}

// Sets a parameter in its own units, as a host's automation does.
inline void setPlain(juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto* param = state.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}
} // namespace testing

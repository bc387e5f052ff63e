#pragma once

// The built VST3 and LV2 loaded through JUCE's own hosting classes, as a host would load them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace hosted
{
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginInstance>(double, int)> load;
};

std::unique_ptr<juce::AudioPluginInstance> loadVst3(double rate, int block);
std::unique_ptr<juce::AudioPluginInstance> loadLv2(double rate, int block);

extern const Format kFormats[2];

// JUCE's LV2 host puts the lv2:enabled port first, also named "Bypass"; ours come after it.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name);
} // namespace hosted

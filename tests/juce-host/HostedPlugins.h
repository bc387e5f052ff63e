#pragma once

// The built VST3 and LV2 loaded through JUCE's own hosting classes, as a host would load them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hosted
{
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginInstance>(double, int)> load;
    // The bundle the plug-in binary was built into.
    const char* bundle;
};

std::unique_ptr<juce::AudioPluginInstance> loadVst3(double rate, int block);
std::unique_ptr<juce::AudioPluginInstance> loadLv2(double rate, int block);

extern const Format kFormats[2];

// JUCE's LV2 host puts the lv2:enabled port first, also named "Bypass"; ours come after it.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name);

using CodeRange = std::pair<std::uintptr_t, std::uintptr_t>;

// The address range of the machine code of the loaded binary inside `bundle`, or {0, 0} when no
// binary from there is loaded.
CodeRange loadedCodeRange(const juce::File& bundle);

// The machine code of the test binary itself, which holds JUCE's hosting classes.
CodeRange hostCodeRange();

// The paths of the shared objects loaded into this process.
std::vector<juce::String> loadedObjects();
} // namespace hosted

#pragma once

#include "line/state/Parameters.h"

#include <utility>
#include <vector>

namespace linebird
{
// The settings a sound editor reaches for first, by name: every face of the line offers the same
// set. A preset names only what differs from the defaults.
struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<Param, float>> settings;

    // The defaults with the preset's settings, as the plug-in's parameters hold them.
    LineSettings lineSettings() const;
};

const std::vector<FactoryPreset>& factoryPresets();

// The preset of that name, whatever its case; nullptr for none.
const FactoryPreset* findFactoryPreset(const juce::String& name);
} // namespace linebird

#pragma once

#include "line/state/Parameters.h"

#include <optional>

namespace linebird::render
{
// A preset file holds the plug-in's own state: the binary blob a host stores, or the XML inside it,
// so presets move between this tool and any host.
namespace presetfiles
{
// The state blob of a preset file, checked against the line's parameters: the right root, and a
// finite value inside its range for every parameter it names.
std::optional<juce::MemoryBlock> read(const juce::File& file, juce::String& error);

// Writes the settings as the plug-in saves them: XML when the file name ends in .xml, else the
// binary blob.
bool write(const juce::File& file, const linebird::LineSettings& settings, juce::String& error);
} // namespace presetfiles
} // namespace linebird::render

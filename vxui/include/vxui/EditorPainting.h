#pragma once

#include "vxui/Editor.h"

namespace vx
{
// What the editor draws under its controls, from the editor's own records.

juce::String latencyText(int latencySamples, double sampleRate);

// The logo in the left column, the title, and beside it the latency last read into the editor.
void paintHeader(juce::Graphics& g, const Editor& editor);
// Each section's title in capitals over a thin rule.
void paintSections(juce::Graphics& g, const Editor& editor);
// A frame behind each group; a knob followed by its switches gets one that narrows over them.
void paintGroups(juce::Graphics& g, const Editor& editor);
// The meter's track, its fill and the read-outs above and below it.
void paintMeter(juce::Graphics& g, const Editor& editor);
} // namespace vx

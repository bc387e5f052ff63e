#pragma once

#include <juce_core/juce_core.h>

namespace linebird::render
{
// What --list prints: every parameter with its range, default and unit, and the line types with
// their pass bands.
juce::String parameterList();
} // namespace linebird::render

#pragma once

#include <juce_core/juce_core.h>

namespace linebird::render
{
// The one line a command line that renders nothing gets, and what --help prints.
juce::String renderUsage();
juce::String renderHelp();
} // namespace linebird::render

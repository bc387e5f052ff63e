#pragma once

#include "line/state/Parameters.h"

#include <optional>

namespace linebird::render
{
// Numbers and choices as a user types them, read whole: what follows a number makes it no number.
namespace valuetext
{
// A whole number from `low` to `high`, with a sign and leading zeros allowed.
std::optional<juce::int64> integerFrom(const juce::String& text, juce::int64 low, juce::int64 high);

// A value for `param`: one of its choices by text ("AM Radio", "am-radio" and "amradio" alike), or
// a decimal number as people write one.
std::optional<float> valueFromText(const linebird::ParameterDeclaration& param, const juce::String& text);
} // namespace valuetext
} // namespace linebird::render

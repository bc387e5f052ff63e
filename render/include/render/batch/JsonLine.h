#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace linebird::render
{
// The JSON of the tool's records and of the jobs it hands to other processes: one value a line,
// read strictly, with names outside the Basic Multilingual Plane kept whole both ways.
namespace jsonline
{
using Json = nlohmann::ordered_json; // keeps the order the fields were written in

// A record is nested two or three levels deep; anything deeper is not one, and refusing it before
// parsing keeps every later walk over the value shallow.
constexpr int kDeepest = 16;

// One JSON value and nothing after it, nested at most kDeepest levels, with no key twice in an
// object. Otherwise nothing, with the reason in `error` (never the text itself, which may be huge).
std::optional<Json> parse(std::string_view text, juce::String& error);

// The value on one line, UTF-8 as it is.
std::string toText(const Json& value);

juce::String textOf(const Json& string);
Json fromText(const juce::String& text);

// What a value is, short enough for a message on one line: a number or flag as it reads, the
// start of a text, or "an object" / "a list".
juce::String described(const Json& value);

// Parameter values as the line records them (numbers and choice texts) and back.
Json fromVar(const juce::var& value);
juce::var toVar(const Json& value);
} // namespace jsonline
} // namespace linebird::render

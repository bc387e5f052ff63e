#pragma once

#include "line/state/Parameters.h"
#include "line/state/StoredState.h"

#include <optional>
#include <vector>

namespace linebird::render
{
// A preset is the plug-in's own state blob. The renderer reads and writes it without the plug-in,
// exactly as the plug-in loads and saves it, so a preset moves between hosts and this tool unchanged
// and renders the same settings in both.
namespace stateblob
{
// A stored state's tree as the plug-in reads it: each element's tag, its attributes as properties
// (an attribute spelled "base64:NAME" holds binary data under NAME) and its child elements.
struct Node
{
    juce::String type;
    juce::NamedValueSet properties;
    std::vector<Node> children;
};

// The tree of a state blob, through the same guards as the plug-in's loading; nothing for a state
// the plug-in ignores.
std::optional<Node> read(const juce::MemoryBlock& blob);

// The settings after the plug-in loads the state over them: every parameter the state names takes
// its value as the plug-in's parameter holds it, and the others keep theirs.
void apply(const Node& state, linebird::LineSettings& settings);

// The blob the plug-in saves with these settings.
juce::MemoryBlock blobOf(const linebird::LineSettings& settings);

using linebird::storedstate::kId;
using linebird::storedstate::kParameterTag;
using linebird::storedstate::kValue;
} // namespace stateblob
} // namespace linebird::render

/*
 * Parses the short text entries that describe a panel's controls and counts the grid columns they
 * need. The first character of an entry picks the kind, and an entry with no kind marker is read
 * as a parameter control. countGridColumns parses each entry again and keeps no state.
 */
#include "vxui/ControlSpec.h"

#include <algorithm>

namespace vx
{
namespace
{
ControlSpec::Prefix prefixOf(juce::juce_wchar character)
{
    switch (character)
    {
    case '=':
        return ControlSpec::Prefix::choiceBox;
    case '~':
        return ControlSpec::Prefix::invertOrCycle;
    case '|':
        return ControlSpec::Prefix::tall;
    case '?':
        return ControlSpec::Prefix::dormant;
    default:
        return ControlSpec::Prefix::none;
    }
}

// "[", one prefix character, ID, ">" toggle ID, "]".
ControlSpec parseParameterControl(juce::String entry)
{
    // For [~mix>mixOn] the brackets set both group flags and are cut off, ~ gives invertOrCycle,
    // and the rest splits into id mix and toggleId mixOn. Without a > the whole rest is the id and
    // toggleId stays empty.
    ControlSpec spec;
    spec.opensGroup = entry.startsWith("[");
    spec.closesGroup = entry.endsWith("]");
    if (spec.opensGroup)
        entry = entry.substring(1);
    if (spec.closesGroup)
        entry = entry.dropLastCharacters(1);

    // Brackets are removed first, so [] reaches this point empty and must not be indexed.
    spec.prefix = entry.isEmpty() ? ControlSpec::Prefix::none : prefixOf(entry[0]);
    if (spec.prefix != ControlSpec::Prefix::none)
        entry = entry.substring(1);
    spec.id = entry.upToFirstOccurrenceOf(">", false, false);
    spec.toggleId = entry.fromFirstOccurrenceOf(">", false, false);
    return spec;
}

// Reset:a, b gives the caption Reset and the ids a and b, trimmed of spaces; without a colon there
// are no ids.
ControlSpec parseActionButton(const juce::String& entry)
{
    ControlSpec spec;
    spec.kind = ControlSpec::Kind::actionButton;
    spec.caption = entry.upToFirstOccurrenceOf(":", false, false);
    if (entry.containsChar(':'))
    {
        spec.resetIds =
            juce::StringArray::fromTokens(entry.fromFirstOccurrenceOf(":", false, false), ",", "");
        spec.resetIds.trim();
    }
    return spec;
}
} // namespace

// A spacer does take a cell, which is how it leaves a gap in the grid.
bool ControlSpec::takesGridCell() const
{
    return kind != Kind::section && kind != Kind::powerButton;
}

ControlSpec parseControlSpec(const juce::String& entry)
{
    // The spacer must match the whole entry, so _x is read as a parameter with that id.
    ControlSpec spec;
    if (entry.startsWith("#"))
    {
        spec.kind = ControlSpec::Kind::section;
        spec.caption = entry.substring(1);
    }
    else if (entry.startsWith("!"))
    {
        spec.kind = ControlSpec::Kind::powerButton;
        spec.id = entry.substring(1);
    }
    else if (entry == "_")
        spec.kind = ControlSpec::Kind::spacer;
    else if (entry.startsWith("*"))
        spec = parseActionButton(entry.substring(1));
    else
        spec = parseParameterControl(entry);
    return spec;
}

int countGridColumns(const juce::StringArray& entries)
{
    const auto inGrid =
        std::count_if(entries.begin(), entries.end(),
                      [](const juce::String& entry) { return parseControlSpec(entry).takesGridCell(); });
    // Headings alone still give 1 column, and 7 cells give 5.
    return juce::jlimit(1, 5, static_cast<int>(inGrid));
}
} // namespace vx

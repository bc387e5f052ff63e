/*
 * Turns the short strings of a control list into ControlEntry values. The first character decides
 * the kind, with a parameter as the fallback, and a helper then strips the remaining markers from
 * the outside inwards. Nothing here keeps state or reports an error: a malformed string still
 * yields an entry, and the caller finds out when its ID names no parameter.
 */
#include "vxui/ControlEntry.h"

#include <algorithm>

namespace vx
{
namespace
{
ControlEntry::Prefix prefixOf(juce::juce_wchar character)
{
    switch (character)
    {
    case '=':
        return ControlEntry::Prefix::choiceBox;
    case '~':
        return ControlEntry::Prefix::invertOrCycle;
    case '|':
        return ControlEntry::Prefix::tall;
    case '?':
        return ControlEntry::Prefix::dormant;
    default:
        return ControlEntry::Prefix::none;
    }
}

// "[", one prefix character, ID, ">" toggle ID, "]".
ControlEntry parseParameterControl(juce::String entry)
{
    ControlEntry spec;
    spec.opensGroup = entry.startsWith("[");
    spec.closesGroup = entry.endsWith("]");
    if (spec.opensGroup)
        entry = entry.substring(1);
    if (spec.closesGroup)
        entry = entry.dropLastCharacters(1);

    // The brackets have to be gone by now, since the prefix is read from the first character.
    // "[~mode>link]" opens and closes a group, takes invertOrCycle, and leaves mode as the ID and
    // link as the toggle ID.
    spec.prefix = entry.isEmpty() ? ControlEntry::Prefix::none : prefixOf(entry[0]);
    if (spec.prefix != ControlEntry::Prefix::none)
        entry = entry.substring(1);
    spec.id = entry.upToFirstOccurrenceOf(">", false, false);
    spec.toggleId = entry.fromFirstOccurrenceOf(">", false, false);
    return spec;
}

ControlEntry parseActionButton(const juce::String& entry)
{
    ControlEntry spec;
    spec.kind = ControlEntry::Kind::actionButton;
    spec.caption = entry.upToFirstOccurrenceOf(":", false, false);
    if (entry.containsChar(':'))
    {
        spec.resetIds =
            juce::StringArray::fromTokens(entry.fromFirstOccurrenceOf(":", false, false), ",", "");
        // Blanks after the commas would otherwise become part of the IDs.
        spec.resetIds.trim();
    }
    return spec;
}
} // namespace

bool ControlEntry::takesGridCell() const
{
    return kind != Kind::section && kind != Kind::powerButton;
}

ControlEntry parseControlEntry(const juce::String& entry)
{
    ControlEntry spec;
    if (entry.startsWith("#"))
    {
        spec.kind = ControlEntry::Kind::section;
        spec.caption = entry.substring(1);
    }
    else if (entry.startsWith("!"))
    {
        spec.kind = ControlEntry::Kind::powerButton;
        spec.id = entry.substring(1);
    }
    else if (entry == "_")
        spec.kind = ControlEntry::Kind::spacer;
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
                      [](const juce::String& entry) { return parseControlEntry(entry).takesGridCell(); });
    // Seven cells give 5 columns, and a list without cells still gives 1.
    return juce::jlimit(1, 5, static_cast<int>(inGrid));
}
} // namespace vx

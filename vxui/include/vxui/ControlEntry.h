#pragma once

#include <juce_core/juce_core.h>

namespace vx
{
// One string of an editor's list taken apart. Each string names one control:
//   "#Title"   section header          "!id"   power button in the header
//   "_"        empty cell               "*Caption:id1,id2"  button resetting the ids to defaults
//   "=id"      combo box for a choice   "~id"   inverted two-choice button, or three-choice cycle
//   "|id"      tall cell, fader         "?id"   dormant knob, woken by the first press
//   "id>tid"   knob with an override toggle bound to tid
//   "[id" ... "id]"  a framed group of controls
// Anything else is a knob, a choice button (two choices) or a combo box (other choice counts).
struct ControlEntry
{
    enum class Kind
    {
        section,
        powerButton,
        spacer,
        actionButton,
        parameter
    };

    // Only one prefix character is read; one that does not fit the parameter's type does nothing.
    enum class Prefix
    {
        none,
        choiceBox,
        invertOrCycle,
        tall,
        dormant
    };

    Kind kind = Kind::parameter;
    // The section's title or the action button's caption.
    juce::String caption;
    // The parameter of a control or of the power button.
    juce::String id;
    juce::String toggleId;
    // The parameters an action button resets, blanks around them trimmed.
    juce::StringArray resetIds;
    Prefix prefix = Prefix::none;
    bool opensGroup = false;
    bool closesGroup = false;

    bool takesGridCell() const;
};

ControlEntry parseControlEntry(const juce::String& entry);

// One column per string that takes a cell, from 1 up to 5.
int countGridColumns(const juce::StringArray& entries);
} // namespace vx

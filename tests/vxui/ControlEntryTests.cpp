// The editor's control strings taken apart without building an editor: every kind of string, the
// one-prefix rule, the toggle after the first ">", the group brackets and the column count.

#include "helpers/Printers.h"
#include "vxui/ControlEntry.h"

#include <catch2/catch.hpp>

namespace
{
using Kind = vx::ControlEntry::Kind;
using Prefix = vx::ControlEntry::Prefix;
} // namespace

TEST_CASE("Each control string parses into its kind, ID, toggle, prefix and group marks", "[controlspec]")
{
    struct Case
    {
        const char* entry;
        Kind kind;
        const char* caption;
        const char* id;
        const char* toggleId;
        Prefix prefix;
        bool opensGroup, closesGroup;
    };
    const Case cases[] = {
        {"#Line", Kind::section, "Line", "", "", Prefix::none, false, false},
        {"#", Kind::section, "", "", "", Prefix::none, false, false},
        {"!bypass", Kind::powerButton, "", "bypass", "", Prefix::none, false, false},
        {"_", Kind::spacer, "", "", "", Prefix::none, false, false},
        {"_gate", Kind::parameter, "", "_gate", "", Prefix::none, false, false},
        {"*Reset:gate", Kind::actionButton, "Reset", "", "", Prefix::none, false, false},
        {"gate", Kind::parameter, "", "gate", "", Prefix::none, false, false},
        {"=type", Kind::parameter, "", "type", "", Prefix::choiceBox, false, false},
        {"~mode", Kind::parameter, "", "mode", "", Prefix::invertOrCycle, false, false},
        {"|mix", Kind::parameter, "", "mix", "", Prefix::tall, false, false},
        {"?noise", Kind::parameter, "", "noise", "", Prefix::dormant, false, false},
        // Only one prefix character is read; the second stays in the ID.
        {"~=type", Kind::parameter, "", "=type", "", Prefix::invertOrCycle, false, false},
        {"gate>hold", Kind::parameter, "", "gate", "hold", Prefix::none, false, false},
        {"gate>a>b", Kind::parameter, "", "gate", "a>b", Prefix::none, false, false},
        {"[gate", Kind::parameter, "", "gate", "", Prefix::none, true, false},
        {"leveler]", Kind::parameter, "", "leveler", "", Prefix::none, false, true},
        {"[gate]", Kind::parameter, "", "gate", "", Prefix::none, true, true},
        {"[|mix>hold]", Kind::parameter, "", "mix", "hold", Prefix::tall, true, true},
        {"]", Kind::parameter, "", "", "", Prefix::none, false, true},
        {"", Kind::parameter, "", "", "", Prefix::none, false, false},
    };

    for (const auto& c : cases)
    {
        INFO("entry: \"" << c.entry << '"');
        const auto spec = vx::parseControlEntry(c.entry);
        CHECK(spec.kind == c.kind);
        CHECK(spec.caption == c.caption);
        CHECK(spec.id == c.id);
        CHECK(spec.toggleId == c.toggleId);
        CHECK(spec.prefix == c.prefix);
        CHECK(spec.opensGroup == c.opensGroup);
        CHECK(spec.closesGroup == c.closesGroup);
    }
}

TEST_CASE("An action string lists the IDs after its first colon, trimmed, empty pieces kept", "[controlspec]")
{
    struct Case
    {
        const char* entry;
        const char* caption;
        juce::StringArray ids;
    };
    const Case cases[] = {
        {"*Reset:gate, noise,missing", "Reset", {"gate", "noise", "missing"}},
        {"*Reset:gate,,noise", "Reset", {"gate", "", "noise"}},
        {"*A:b:c", "A", {"b:c"}},
        {"*Idle", "Idle", {}},
    };
    for (const auto& c : cases)
    {
        INFO("entry: \"" << c.entry << '"');
        const auto spec = vx::parseControlEntry(c.entry);
        CHECK(spec.kind == Kind::actionButton);
        CHECK(spec.caption == c.caption);
        CHECK(spec.resetIds == c.ids);
    }
}

TEST_CASE("Columns count the strings that take a cell, from 1 to 5", "[controlspec]")
{
    struct Case
    {
        juce::StringArray entries;
        int columns;
    };
    const Case cases[] = {
        {{}, 1},
        {{"#Only", "!bypass"}, 1},
        {{"_", "*Reset", "[gate]"}, 3},
        {{"#A", "gate", "#B", "noise"}, 2},
        {{"!bypass", "=type", "quality", "dropouts", "gate", "leveler", "speaker", "noise", "mix", "output"},
         5},
    };
    for (const auto& c : cases)
    {
        INFO(c.entries.joinIntoString(" "));
        CHECK(vx::countGridColumns(c.entries) == c.columns);
    }
}

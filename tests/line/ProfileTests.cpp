#include "line/LineProfile.h"

#include <catch2/catch.hpp>

#include <juce_core/juce_core.h>

using namespace linebird;

TEST_CASE("the profile lookup clamps its index")
{
    CHECK(juce::String(lineprofile::at(-3).name) == "VINTAGE");
    CHECK(juce::String(lineprofile::at(9).name) == "MEGAPHONE");
    CHECK(juce::String(lineprofile::at(lineprofile::amRadio).name) == "AM RADIO");
    CHECK(lineprofile::at(lineprofile::internet).highHz == 7000.0f);
}

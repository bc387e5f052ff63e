#pragma once

#include "vxui/ScaledEditor.h"

#include <catch2/catch.hpp>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

// Points HOME (and XDG_CONFIG_HOME) at a fresh folder for the life of a test, so nothing a test
// builds reads or writes the real user's window-size file.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        for (auto* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name))
                saved[name] = value;
        REQUIRE(folder.createDirectory().wasOk());
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", config().getFullPathName().toRawUTF8(), 1);
        REQUIRE(vx::uiScaleFile().isAChildOf(folder));
    }

    ~TemporaryHome()
    {
        for (auto* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const auto found = saved.find(name); found != saved.end())
                setenv(name, found->second.c_str(), 1);
            else
                unsetenv(name);
        folder.deleteRecursively();
    }

    juce::File config() const { return folder.getChildFile(".config"); }

private:
    // Named after the process: ctest runs test cases side by side, each in its own process.
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("vx-home-" + juce::String(getpid()), "");
    std::map<std::string, std::string> saved;
};

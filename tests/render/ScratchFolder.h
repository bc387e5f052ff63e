#pragma once

#include <juce_core/juce_core.h>

// A folder of its own for each test, gone when the test ends.
class ScratchFolder
{
public:
    ScratchFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("linebird-render-tests", ""))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // A file of a few bytes, with its folder made: planning reads no audio.
    juce::File fileAt(const juce::String& path, const juce::String& text = "x") const
    {
        const auto file = folder.getChildFile(path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    juce::File operator/(const juce::String& path) const { return folder.getChildFile(path); }

private:
    juce::File folder;
};

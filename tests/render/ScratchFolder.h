#pragma once

#include <juce_core/juce_core.h>

// A folder of its own for each test, gone when the test ends.
class ScratchFolder
{
public:
    ScratchFolder()
        // Named at random: tests run in processes of their own at once, and a name found free by
        // one may be taken by another before it is made.
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("linebird-render-tests-" + juce::Uuid().toString()))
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

#pragma once

#include "render/LineRun.h"

namespace linebird::render
{
struct LabelledFile
{
    juce::File output;
    const std::vector<FrameStatus>* frames;
};

// One row per frame of every rendered file: file,start,end,status,label, with times in seconds
// on the output's own time line. Written under a temporary name and renamed when complete.
bool writeStatusTable(const juce::File& target, const std::vector<LabelledFile>& files, juce::String& error);
} // namespace linebird::render

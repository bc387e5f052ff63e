#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <mutex>

// The line status of one frame, over the span of input it was made from.
struct FrameStatus
{
    double startSeconds, endSeconds;
    int status; // a linestatus::Status
};

struct RenderedFile
{
    bool succeeded = false;
    juce::String error;
    double audioSeconds = 0.0;
    std::vector<FrameStatus> frames;
};

// Everything one render shares with the others running beside it.
struct RenderContext
{
    const RenderOptions& options;
    juce::AudioFormatManager& formats;
    // Making and freeing processors is serialised: the FFT library plans its transforms in shared
    // tables, and the parameter tree registers itself with the framework's timer thread.
    std::mutex& processorLifetimeLock;
};

// Streams one file through its own processor as a host would, in host-sized blocks, and writes
// the output under a temporary name that becomes the final one only when it is complete.
RenderedFile renderFile(const juce::File& inputFile, const RenderContext& context,
                        std::atomic<float>& progress);

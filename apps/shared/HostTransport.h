#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host's transport, playing until the caller stops it. It names a tempo as hosts do, so the line
// takes a stop for a stopped transport rather than for a host that sends none.
struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(120.0);
        return info;
    }

    bool playing = true;
};

#pragma once

#include "line/codecs/PacketChannel.h"

#include <limits>

namespace linebird::render
{
// The line status of one frame, over the stretch of output its row of the status table covers.
struct FrameStatus
{
    double startSeconds, endSeconds;
    int status; // a linestatus::Status
};

// Where a packet's voice went, in seconds from the file's start: where its voice begins in the
// input, and when it left the sender and reached the far end, on the input's time line (the
// network's delay is the one less the other; never for a packet lost on the way, or unknown, as
// NaN); and how much the far end's playout stretched it (above 1) or squeezed it. With the packet's
// row starting at `start` in the output, input time t within [voice, voice + one packet) is heard
// at start + (t - voice) x stretch.
struct PacketTimes
{
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    double voiceSeconds = kUnknown, sentSeconds = kUnknown, arrivedSeconds = kUnknown, stretch = kUnknown;
};

// One packet of a real codec, over the stretch of output where its voice is heard: the same
// stretch as its row of the status table.
struct PacketRow
{
    double startSeconds, endSeconds;
    linebird::PacketRecord record;
    PacketTimes times{};
};
} // namespace linebird::render

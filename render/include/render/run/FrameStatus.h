#pragma once

namespace linebird::render
{
// The line status of one frame, over the stretch of output its row of the status table covers.
struct FrameStatus
{
    double startSeconds, endSeconds;
    int status; // a linestatus::Status
};
} // namespace linebird::render

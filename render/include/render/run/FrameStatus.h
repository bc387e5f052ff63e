#pragma once

namespace linebird::render
{
// The line status of one frame, over the stretch of output its row of the status table covers.
struct FrameStatus
{
    double startSeconds, endSeconds;
    int status; // a linestatus::Status
};

// "on call", "signal lost" or "poor connection": how the status table names a status.
const char* statusLabel(int status) noexcept;
} // namespace linebird::render

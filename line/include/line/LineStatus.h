#pragma once

namespace linebird
{
// What the line does to the current frame, as the frame engine decides it and the phone screen and
// the renderer's status table show it. The values are the ones the status read-out holds.
namespace linestatus
{
enum Status
{
    onCall = 0,   // the voice gets through
    silenced = 1, // a dropout: nothing gets through
    garbled = 2   // a dropout on a coded line: the voice comes through smeared
};

// How the status table, the manifest and the Python module name a status, and the phone screen
// shows it in capitals; any other value reads as on call.
constexpr const char* label(int status) noexcept
{
    switch (status)
    {
    case silenced:
        return "signal lost";
    case garbled:
        return "poor connection";
    default:
        return "on call";
    }
}
} // namespace linestatus
} // namespace linebird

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
    silenced = 1, // a dropout: nothing gets through ("SIGNAL LOST")
    garbled = 2   // a dropout on a coded line: the voice comes through smeared ("POOR CONNECTION")
};
}
} // namespace linebird

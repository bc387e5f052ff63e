#pragma once

#include "line/LineTraits.h"
#include "line/Nonblocking.h"

namespace linebird
{
// One kind of line: its pass band, the character numbers the chain's stages read, and its names.
struct LineProfile
{
    float lowHz;
    float highHz;
    float speakerBase;   // the speaker amount never falls below this
    float dropoutWeight; // scales the chance that a dropout starts
    float codecAmount;   // 0: analogue line, no codec and no garbled frames
    const char* name;    // as the phone screen shows it: the choice in capitals
    const char* choice;  // the type parameter's choice, as hosts and the renderer name it
};

namespace lineprofile
{
enum Index
{
    vintage = 0,
    mobile,
    internet,
    speakerphone,
    walkie,
    amRadio,
    megaphone,
    count
};

// The profile of a line type; an index outside the seven reads as the nearest end.
const LineProfile& at(int index) noexcept LINEBIRD_NONBLOCKING;
// What sets a line type apart in the stages, by the same index and clamped alike.
const LineTraits& traitsAt(int index) noexcept LINEBIRD_NONBLOCKING;
} // namespace lineprofile
} // namespace linebird

#pragma once

#include "line/LineTraits.h"
#include "line/Nonblocking.h"

namespace linebird
{
// One kind of line: its names, its pass band, the character numbers the chain's stages read, and
// what sets it apart in the stages.
struct LineProfile
{
    float lowHz = 0.0f;
    float highHz = 0.0f;
    float speakerBase = 0.0f;   // the speaker amount never falls below this
    float dropoutWeight = 0.0f; // scales the chance that a dropout starts
    float codecAmount = 0.0f;   // 0: analogue line, no codec and no garbled frames
    const char* name = "";      // as the phone screen shows it: the choice in capitals
    const char* choice = "";    // the type parameter's choice, as hosts and the renderer name it
    LineTraits traits;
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
} // namespace lineprofile
} // namespace linebird

#pragma once

#include "product/Nonblocking.h"

// One kind of line: its pass band and the character numbers the chain's stages read.
struct LineProfile
{
    float lowHz;
    float highHz;
    float speakerBase;   // the speaker amount never falls below this
    float dropoutWeight; // scales the chance that a dropout starts
    float gateWeight;    // > 0: the gate works over its full range, else at 0.35 of it
    float codecAmount;   // 0: analogue line, no codec and no garbled frames
    const char* name;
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

#pragma once

#include "line/LineProfile.h"
#include "line/LineStatus.h"
#include "line/Nonblocking.h"

#include <juce_core/juce_core.h>

namespace linebird
{
// Runs of lost frames. A new event can only start once the previous one has ended, and a
// running event always plays to its end, even after the dropouts control goes to zero.
class Dropouts
{
public:
    void reset()
    {
        hopsLeft = 0;
        kind = linestatus::onCall;
    }

    template <typename Generator>
    linestatus::Status nextFrame(const LineProfile& profile, float dr, float q,
                                 Generator& random) noexcept LINEBIRD_NONBLOCKING
    {
        if (dr > 0.0f && hopsLeft <= 0)
        {
            const auto chance = profile.dropoutWeight * dr * dr * (0.06f + 0.06f * (1.0f - q));
            if (!(chance > LINEBIRD_UNCHECKED_CALL(random.nextFloat())))
                return linestatus::onCall;
            startEvent(profile, random);
        }
        else if (hopsLeft <= 0)
        {
            return linestatus::onCall;
        }
        --hopsLeft;
        return kind;
    }

    int framesLeft() const noexcept { return hopsLeft; }

private:
    template <typename Generator>
    void startEvent(const LineProfile& profile, Generator& random) noexcept LINEBIRD_NONBLOCKING
    {
        if (profile.codecAmount > 0.0f && LINEBIRD_UNCHECKED_CALL(random.nextFloat()) < 0.55f)
        {
            kind = linestatus::garbled;
            hopsLeft = 3 + LINEBIRD_UNCHECKED_CALL(random.nextInt(5));
        }
        else
        {
            kind = linestatus::silenced;
            hopsLeft = 2 + LINEBIRD_UNCHECKED_CALL(random.nextInt(6));
        }
    }

    int hopsLeft = 0;
    linestatus::Status kind = linestatus::onCall;
};
} // namespace linebird

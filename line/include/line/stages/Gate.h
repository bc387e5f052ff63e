#pragma once

#include "line/Nonblocking.h"

#include <cmath>

namespace linebird
{
// Voice-activity switching: below the threshold, after a 60 ms hold, the line is pulled down to
// the closed gain (silence on the walkie-talkie). Its open flag also drives the line noise and
// the call timer.
class Gate
{
public:
    struct Step
    {
        float gain;
        bool open;
        bool startsSquelch; // the walkie-talkie's open-to-closed moment
    };

    void reset()
    {
        envelope = 0.0f;
        currentGain = 0.0f;
        hold = 0;
    }

    void setBlock(float g, bool pushToTalk, double sampleRate) noexcept LINEBIRD_NONBLOCKING;

    Step process(float x) noexcept LINEBIRD_NONBLOCKING
    {
        envelope += (std::abs(x) - envelope) * envelopeCoeff;
        bool open = true;
        if (envelope > threshold)
            hold = holdLength;
        else if (hold > 0)
            --hold;
        else
            open = false;

        const auto target = open ? 1.0f : closedGain;
        currentGain += (target - currentGain) * (target > currentGain ? openingCoeff : closingCoeff);

        const bool startsSquelch = squelchEnabled && !open && wasOpen;
        wasOpen = open;
        return {currentGain, open, startsSquelch};
    }

    float gain() const noexcept { return currentGain; }

private:
    float envelope = 0.0f;
    float currentGain = 0.0f;
    int hold = 0;
    bool wasOpen = false;

    float envelopeCoeff = 0.0f, threshold = 0.0f, closedGain = 1.0f;
    float openingCoeff = 0.0f, closingCoeff = 0.0f;
    int holdLength = 0;
    bool squelchEnabled = false;
};
} // namespace linebird

#pragma once

#include "line/LineTraits.h"
#include "line/Nonblocking.h"
#include "line/stages/Biquad.h"
#include "line/stages/FastTanh.h"

namespace linebird
{
// The far end's small loudspeaker: one or two resonance peaks, then a soft saturation that is
// normalised so a half-scale input comes out at half scale whatever the drive.
class Speaker
{
public:
    struct Voicing
    {
        float peakAHz, peakAQ, peakAGainDb;
        float peakBHz, peakBQ, peakBGainDb;
        float drive;
    };

    static Voicing voicing(const SpeakerTraits& traits, float spk) noexcept LINEBIRD_NONBLOCKING;

    void clear()
    {
        resonanceA.clear();
        resonanceB.clear();
    }

    void setBlock(const SpeakerTraits& traits, float spk, float fs) noexcept LINEBIRD_NONBLOCKING;

    float process(float y) noexcept LINEBIRD_NONBLOCKING
    {
        y = resonanceB.process(resonanceA.process(y));
        return fastTanh(drive * y) * outputScale;
    }

private:
    Biquad resonanceA, resonanceB;
    float drive = 1.0f, outputScale = 1.0f;
};
} // namespace linebird

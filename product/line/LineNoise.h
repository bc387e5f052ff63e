#pragma once

#include "product/Nonblocking.h"
#include "product/line/LineTraits.h"

#include <juce_core/juce_core.h>

#include <cmath>

// What the line adds: broadband noise at the input of the digital lines, hiss, mains hum and
// crackle on the analogue wire, and the walkie-talkie's squelch burst. All of it follows one
// envelope that rises with the voice (or always) and fades when the transport stops.
class LineNoise
{
public:
    void reset()
    {
        squelchTail = 0.0f;
        hissState = 0.0f;
        humPhase = 0.0f;
    }

    void setBlock(const NoiseTraits& traits, float nz, bool alwaysNoise, bool transportPlaying,
                  double sampleRate) noexcept LINEBIRD_NONBLOCKING;

    float addInputNoise(float x, juce::Random& random) noexcept LINEBIRD_NONBLOCKING
    {
        if (!inputNoiseOn)
            return x;
        return x + bipolar(random) * envelope * inputLevel;
    }

    void followGate(bool open) noexcept LINEBIRD_NONBLOCKING
    {
        const auto target = playing && (always || open) ? 1.0f : 0.0f;
        envelope += (target - envelope) * (target > envelope ? risingCoeff : fallingCoeff);
    }

    void startSquelch() noexcept LINEBIRD_NONBLOCKING { squelchTail = 1.0f; }

    float addSquelch(float y, juce::Random& random) noexcept LINEBIRD_NONBLOCKING
    {
        if (!playing)
        {
            squelchTail = 0.0f;
            return y;
        }
        if (squelchTail > 0.001f)
        {
            y += bipolar(random) * 0.12f * squelchTail;
            squelchTail *= squelchDecay;
        }
        return y;
    }

    float addAnalogueNoise(float y, bool open, juce::Random& random) noexcept LINEBIRD_NONBLOCKING
    {
        if (!analogueOn)
            return y;
        hissState += (bipolar(random) - hissState) * 0.5f;
        const auto hissGate = hissOnlyWhileOpen && !open ? 0.0f : 1.0f;
        y += hissLevel * envelope * hissState * hissGate;

        humPhase += humStep;
        if (humPhase > 1.0f)
            humPhase -= 1.0f;
        const auto phi = juce::MathConstants<float>::twoPi * humPhase;
        y += humLevel * envelope * humWave(phi);

        if (envelope * crackleChance > LINEBIRD_UNCHECKED_CALL(random.nextFloat()))
            y += (LINEBIRD_UNCHECKED_CALL(random.nextFloat()) - 0.5f) * 0.4f * nz;
        return y;
    }

    // Mains hum with its third and fifth harmonics. The harmonics come from the fundamental's
    // sine by the multiple-angle identities, one sine per sample instead of three.
    static float humWave(float phi) noexcept LINEBIRD_NONBLOCKING
    {
        const auto s = std::sin(phi);
        const auto s2 = s * s;
        const auto third = s * (3.0f - 4.0f * s2);
        const auto fifth = s * (5.0f + s2 * (-20.0f + 16.0f * s2));
        return s + 0.5f * third + 0.25f * fifth;
    }

    float envelopeLevel() const noexcept { return envelope; }

private:
    static float bipolar(juce::Random& random) noexcept LINEBIRD_NONBLOCKING
    {
        return 2.0f * LINEBIRD_UNCHECKED_CALL(random.nextFloat()) - 1.0f;
    }

    float envelope = 0.0f;
    float squelchTail = 0.0f;
    float hissState = 0.0f;
    float humPhase = 0.0f;

    bool inputNoiseOn = false, analogueOn = false, hissOnlyWhileOpen = false;
    bool always = false, playing = true;
    float nz = 0.0f, inputLevel = 0.0f, hissLevel = 0.0f, humLevel = 0.0f, crackleChance = 0.0f;
    float humStep = 0.0f, risingCoeff = 0.0f, fallingCoeff = 0.0f, squelchDecay = 0.0f;
};

#pragma once

#include "line/LineTraits.h"
#include "line/Nonblocking.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace linebird
{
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
        humSamplesToResync = 0;
    }

    void setBlock(const NoiseTraits& traits, float nz, bool alwaysNoise, bool transportPlaying,
                  double sampleRate) noexcept LINEBIRD_NONBLOCKING;

    template <typename Generator>
    float addInputNoise(float x, Generator& random) noexcept LINEBIRD_NONBLOCKING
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

    template <typename Generator> float addSquelch(float y, Generator& random) noexcept LINEBIRD_NONBLOCKING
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

    template <typename Generator>
    float addAnalogueNoise(float y, bool open, Generator& random) noexcept LINEBIRD_NONBLOCKING
    {
        if (!analogueOn)
            return y;
        hissState += (bipolar(random) - hissState) * 0.5f;
        const auto hissGate = hissOnlyWhileOpen && !open ? 0.0f : 1.0f;
        y += hissLevel * envelope * hissState * hissGate;

        y += humLevel * envelope * nextHum();

        if (envelope * crackleChance > LINEBIRD_UNCHECKED_CALL(random.nextFloat()))
            y += (LINEBIRD_UNCHECKED_CALL(random.nextFloat()) - 0.5f) * 0.4f * nz;
        return y;
    }

    // Mains hum with its third and fifth harmonics, at the phase phi.
    static float humWave(float phi) noexcept LINEBIRD_NONBLOCKING { return harmonics(std::sin(phi)); }

    float envelopeLevel() const noexcept { return envelope; }

private:
    // The harmonics come from the fundamental's sine by the multiple-angle identities: one sine
    // instead of three.
    static float harmonics(float s) noexcept LINEBIRD_NONBLOCKING
    {
        const auto s2 = s * s;
        const auto third = s * (3.0f - 4.0f * s2);
        const auto fifth = s * (5.0f + s2 * (-20.0f + 16.0f * s2));
        return s + 0.5f * third + 0.25f * fifth;
    }

    // The hum's phase steps as a float, as the hum was made, and its sine is taken from it every
    // kHumResync samples. In between, a phasor in double precision turns by each step as the float
    // phase really took it (a float sum lands on the phase's own grid, a little off the step), so
    // the two never drift apart: a few products instead of a sine per sample.
    float nextHum() noexcept LINEBIRD_NONBLOCKING
    {
        const auto stepped = humPhase + humStep;
        const auto taken = stepped - humPhase;
        humPhase = stepped > 1.0f ? stepped - 1.0f : stepped;
        if (humSamplesToResync == 0)
            return resyncHum();
        --humSamplesToResync;
        // The step's few units in the last place off, as an angle: small enough for first order.
        const auto nudge = kTwoPi * static_cast<double>(taken - humStep);
        const auto turnCos = rotationCos - rotationSin * nudge;
        const auto turnSin = rotationSin + rotationCos * nudge;
        const auto sine = humSine * turnCos + humCosine * turnSin;
        humCosine = humCosine * turnCos - humSine * turnSin;
        humSine = sine;
        return harmonics(static_cast<float>(humSine));
    }

    float resyncHum() noexcept LINEBIRD_NONBLOCKING
    {
        const auto phi = juce::MathConstants<float>::twoPi * humPhase;
        humSine = std::sin(phi);
        humCosine = std::cos(phi);
        humSamplesToResync = kHumResync - 1;
        return humWave(phi);
    }

    template <typename Generator> static float bipolar(Generator& random) noexcept LINEBIRD_NONBLOCKING
    {
        return 2.0f * LINEBIRD_UNCHECKED_CALL(random.nextFloat()) - 1.0f;
    }

    float envelope = 0.0f;
    float squelchTail = 0.0f;
    float hissState = 0.0f;
    float humPhase = 0.0f;
    static constexpr int kHumResync = 4096;
    // The float 2 pi the hum's phase has always been scaled by.
    static constexpr double kTwoPi = juce::MathConstants<float>::twoPi;
    int humSamplesToResync = 0;
    double humSine = 0.0, humCosine = 1.0, rotationSin = 0.0, rotationCos = 1.0;

    bool inputNoiseOn = false, analogueOn = false, hissOnlyWhileOpen = false;
    bool always = false, playing = true;
    float nz = 0.0f, inputLevel = 0.0f, hissLevel = 0.0f, humLevel = 0.0f, crackleChance = 0.0f;
    float humStep = 0.0f, risingCoeff = 0.0f, fallingCoeff = 0.0f, squelchDecay = 0.0f;
};
} // namespace linebird

/*
 * Turns the profile and the noise amount into the levels and per-sample rates that the noise
 * generators read, so nothing is derived again per sample.
 */
#include "product/line/LineNoise.h"

#include "product/LineProfile.h"

void LineNoise::setBlock(int profileIndex, float noiseAmount, bool alwaysNoise, bool transportPlaying,
                         double sampleRate) noexcept LINEBIRD_NONBLOCKING
{
    const auto fs = static_cast<float>(sampleRate);
    using namespace lineprofile;
    nz = noiseAmount;
    always = alwaysNoise;
    playing = transportPlaying;

    inputNoiseOn = profileIndex == mobile || profileIndex == internet || profileIndex == speakerphone;
    // Squared, so half the amount gives a quarter of the noise; hum below follows the amount
    // directly.
    inputLevel = 0.0035f * nz * nz;

    analogueOn = profileIndex == vintage || profileIndex == walkie || profileIndex == amRadio;
    hissOnlyWhileOpen = profileIndex == walkie;
    hissLevel = 0.01f * nz * nz;
    humLevel = profileIndex == walkie ? 0.0f : 0.006f * nz;

    // Per second, not per sample: the crackle rate is the same at every host rate.
    const auto rateScale = static_cast<float>(sampleRate / 48000.0);
    const auto cracklesPerSample = profileIndex == vintage   ? 0.0004f
                                   : profileIndex == amRadio ? 0.0002f
                                                             : 0.0f;
    // At 96 kHz rateScale is 2, which halves the chance per sample; vintage at full amount stays
    // near 19 crackles a second.
    crackleChance = cracklesPerSample * nz / rateScale;

    humStep = 50.0f / fs;
    // Time constants: 5 ms to rise, 350 ms to fall, 90 ms for the squelch tail.
    risingCoeff = 1.0f - std::exp(-1.0f / (0.005f * fs));
    fallingCoeff = 1.0f - std::exp(-1.0f / (0.35f * fs));
    squelchDecay = 1.0f - 1.0f / (0.09f * fs);
}

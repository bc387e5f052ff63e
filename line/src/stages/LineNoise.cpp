#include "line/stages/LineNoise.h"

namespace linebird
{
void LineNoise::setBlock(const NoiseTraits& traits, float noiseAmount, bool alwaysNoise,
                         bool transportPlaying, double sampleRate) noexcept LINEBIRD_NONBLOCKING
{
    const auto fs = static_cast<float>(sampleRate);
    nz = noiseAmount;
    always = alwaysNoise;
    playing = transportPlaying;

    inputNoiseOn = traits.kind == NoiseKind::microphone;
    inputLevel = 0.0035f * nz * nz;

    analogueOn = traits.kind == NoiseKind::wire || traits.kind == NoiseKind::radio;
    hissOnlyWhileOpen = traits.kind == NoiseKind::radio;
    hissLevel = 0.01f * nz * nz;
    humLevel = traits.kind == NoiseKind::wire ? 0.006f * nz : 0.0f;

    // The chance is given per sample at 48 kHz and divided by the host rate's ratio to 48 kHz, so a
    // line crackles as often per second at every rate.
    const auto rateScale = static_cast<float>(sampleRate / 48000.0);
    crackleChance = traits.cracklesPerSampleAt48k * nz / rateScale;

    humStep = 50.0f / fs;
    const auto rotation = kTwoPi * static_cast<double>(humStep);
    rotationSin = std::sin(rotation);
    rotationCos = std::cos(rotation);
    risingCoeff = 1.0f - std::exp(-1.0f / (0.005f * fs));
    fallingCoeff = 1.0f - std::exp(-1.0f / (0.35f * fs));
    squelchDecay = 1.0f - 1.0f / (0.09f * fs);
}
} // namespace linebird

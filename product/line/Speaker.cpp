/*
 * Picks two resonant peaks and a drive for the profile, then tunes the filters to them once per
 * block.
 */
#include "product/line/Speaker.h"

#include "product/LineProfile.h"

Speaker::Voicing Speaker::voicing(int profileIndex, float spk) noexcept LINEBIRD_NONBLOCKING
{
    // At spk = 1 the drive is 8, or 14 for the walkie and 22 for the megaphone.
    const auto baseDrive = 1.0f + 7.0f * spk * spk;
    if (profileIndex == lineprofile::megaphone)
        return {1200.0f, 2.2f, 12.0f * spk, 2800.0f, 2.5f, 9.0f * spk, baseDrive + 14.0f};
    const auto bonus = profileIndex == lineprofile::walkie ? 6.0f : 0.0f;
    return {1700.0f, 1.3f, 10.0f * spk, 2800.0f, 2.5f, 0.0f, baseDrive + bonus};
}

void Speaker::setBlock(int profileIndex, float spk, float fs) noexcept LINEBIRD_NONBLOCKING
{
    const auto v = voicing(profileIndex, spk);
    resonanceA.setPeak(fs, v.peakAHz, v.peakAQ, v.peakAGainDb);
    resonanceB.setPeak(fs, v.peakBHz, v.peakBQ, v.peakBGainDb);
    drive = v.drive;
    // Keeps tanh(0.5 * drive) times this scale at 0.5 whatever the drive, which is at least 1.
    outputScale = 0.5f / std::tanh(0.5f * drive);
}

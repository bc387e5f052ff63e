#include "line/stages/Speaker.h"

namespace linebird
{
Speaker::Voicing Speaker::voicing(const SpeakerTraits& traits, float spk) noexcept LINEBIRD_NONBLOCKING
{
    const auto drive = 1.0f + 7.0f * spk * spk + traits.driveBonus;
    if (traits.kind == SpeakerKind::horn)
        return {1200.0f, 2.2f, 12.0f * spk, 2800.0f, 2.5f, 9.0f * spk, drive};
    return {1700.0f, 1.3f, 10.0f * spk, 2800.0f, 2.5f, 0.0f, drive};
}

void Speaker::setBlock(const SpeakerTraits& traits, float spk, float fs) noexcept LINEBIRD_NONBLOCKING
{
    const auto v = voicing(traits, spk);
    resonanceA.setPeak(fs, v.peakAHz, v.peakAQ, v.peakAGainDb);
    resonanceB.setPeak(fs, v.peakBHz, v.peakBQ, v.peakBGainDb);
    drive = v.drive;
    outputScale = 0.5f / std::tanh(0.5f * drive);
}
} // namespace linebird

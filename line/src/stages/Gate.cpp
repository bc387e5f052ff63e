#include "line/stages/Gate.h"

namespace linebird
{
void Gate::setBlock(float g, bool pushToTalk, double sampleRate) noexcept LINEBIRD_NONBLOCKING
{
    const auto fs = static_cast<float>(sampleRate);
    envelopeCoeff = 1.0f - std::exp(-1.0f / (0.01f * fs));
    threshold = std::pow(10.0f, (22.0f * g - 52.0f) / 20.0f);
    holdLength = static_cast<int>(0.06 * sampleRate);
    closedGain = pushToTalk ? 0.0f : 1.0f - g;
    openingCoeff = 1.0f - std::exp(-1.0f / (0.002f * fs));
    closingCoeff = 1.0f - std::exp(-1.0f / (0.025f * fs));
    squelchEnabled = pushToTalk && g > 0.01f;
}
} // namespace linebird

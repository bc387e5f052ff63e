#include "line/LineProfile.h"

#include <algorithm>
#include <iterator>

namespace linebird
{
namespace
{
// Constants at namespace scope: the audio thread reads them, and a function's static would be
// guarded on its first use.
constexpr LineProfile kProfiles[] = {
    []
    {
        LineProfile line;
        line.choice = "Vintage";
        line.name = "VINTAGE";
        line.lowHz = 300.0f;
        line.highHz = 3400.0f;
        line.speakerBase = 0.2f;
        line.dropoutWeight = 0.25f;
        // An old exchange's 8 kHz μ-law converter on a crackling wire.
        line.traits.converter.holdRateHz = 8000.0f;
        line.traits.converter.muLaw = true;
        line.traits.noise.kind = NoiseKind::wire;
        line.traits.noise.cracklesPerSampleAt48k = 0.0004f;
        return line;
    }(),
    []
    {
        // The far phone's microphone noise.
        LineProfile line;
        line.choice = "Mobile";
        line.name = "MOBILE";
        line.lowHz = 300.0f;
        line.highHz = 3400.0f;
        line.speakerBase = 0.25f;
        line.dropoutWeight = 1.0f;
        line.codecAmount = 1.0f;
        return line;
    }(),
    []
    {
        // The far computer's microphone noise.
        LineProfile line;
        line.choice = "Internet";
        line.name = "INTERNET";
        line.lowHz = 120.0f;
        line.highHz = 7000.0f;
        line.speakerBase = 0.1f;
        line.dropoutWeight = 1.2f;
        line.codecAmount = 0.7f;
        return line;
    }(),
    []
    {
        LineProfile line;
        line.choice = "Speakerphone";
        line.name = "SPEAKERPHONE";
        line.lowHz = 260.0f;
        line.highHz = 6000.0f;
        line.speakerBase = 0.8f;
        line.dropoutWeight = 0.8f;
        line.codecAmount = 0.7f;
        // Heard in the room it plays into.
        line.traits.hasRoom = true;
        return line;
    }(),
    []
    {
        LineProfile line;
        line.choice = "Walkie";
        line.name = "WALKIE";
        line.lowHz = 500.0f;
        line.highHz = 2800.0f;
        line.speakerBase = 0.6f;
        line.dropoutWeight = 0.5f;
        // A cheap 11 kHz converter, a carrier that hisses while keyed, a small driven speaker.
        line.traits.converter.holdRateHz = 11025.0f;
        line.traits.noise.kind = NoiseKind::radio;
        line.traits.gate.range = 0.35f;
        line.traits.gate.pushToTalk = true;
        line.traits.speaker.driveBonus = 6.0f;
        return line;
    }(),
    []
    {
        LineProfile line;
        line.choice = "AM Radio";
        line.name = "AM RADIO";
        line.lowHz = 150.0f;
        line.highHz = 4500.0f;
        line.speakerBase = 0.3f;
        line.dropoutWeight = 0.3f;
        // The wire's noise, crackling half as often.
        line.traits.noise.kind = NoiseKind::wire;
        line.traits.noise.cracklesPerSampleAt48k = 0.0002f;
        line.traits.gate.range = 0.35f;
        return line;
    }(),
    []
    {
        LineProfile line;
        line.choice = "Megaphone";
        line.name = "MEGAPHONE";
        line.lowHz = 450.0f;
        line.highHz = 4200.0f;
        line.speakerBase = 0.9f;
        // A hard-driven horn, echoing off distant walls.
        line.traits.noise.kind = NoiseKind::none;
        line.traits.gate.range = 0.35f;
        line.traits.speaker.kind = SpeakerKind::horn;
        line.traits.speaker.driveBonus = 14.0f;
        line.traits.hasEchoes = true;
        return line;
    }(),
};

static_assert(std::size(kProfiles) == lineprofile::count);

constexpr char inCapitals(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool namesItsChoice(const LineProfile& p)
{
    auto* name = p.name;
    for (auto* choice = p.choice; *choice != '\0'; ++choice, ++name)
        if (*name != inCapitals(*choice))
            return false;
    return *name == '\0';
}

constexpr bool everyNameIsItsChoice()
{
    for (const auto& p : kProfiles)
        if (!namesItsChoice(p))
            return false;
    return true;
}
static_assert(everyNameIsItsChoice(), "a line's name is its choice in capitals");

int clampedIndex(int index) noexcept LINEBIRD_NONBLOCKING
{
    return std::clamp(index, 0, lineprofile::count - 1);
}
} // namespace

const LineProfile& lineprofile::at(int index) noexcept LINEBIRD_NONBLOCKING
{
    return kProfiles[clampedIndex(index)];
}
} // namespace linebird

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
    {300.0f, 3400.0f, 0.2f, 0.25f, 0.0f, "VINTAGE", "Vintage"},
    {300.0f, 3400.0f, 0.25f, 1.0f, 1.0f, "MOBILE", "Mobile"},
    {120.0f, 7000.0f, 0.1f, 1.2f, 0.7f, "INTERNET", "Internet"},
    {260.0f, 6000.0f, 0.8f, 0.8f, 0.7f, "SPEAKERPHONE", "Speakerphone"},
    {500.0f, 2800.0f, 0.6f, 0.5f, 0.0f, "WALKIE", "Walkie"},
    {150.0f, 4500.0f, 0.3f, 0.3f, 0.0f, "AM RADIO", "AM Radio"},
    {450.0f, 4200.0f, 0.9f, 0.0f, 0.0f, "MEGAPHONE", "Megaphone"},
};

// Row for row the same lines as kProfiles. Each row: converter {hold rate, μ-law}, noise {kind,
// crackle chance}, gate {range, push to talk}, speaker {kind, drive bonus}, room, echoes.
constexpr LineTraits kTraits[] = {
    // VINTAGE: an old exchange's 8 kHz μ-law converter on a crackling wire
    {{8000.0f, true}, {NoiseKind::wire, 0.0004f}, {1.0f, false}, {SpeakerKind::cone, 0.0f}, false, false},
    // MOBILE: the far phone's microphone noise
    {{0.0f, false}, {NoiseKind::microphone, 0.0f}, {1.0f, false}, {SpeakerKind::cone, 0.0f}, false, false},
    // INTERNET: the far computer's microphone noise
    {{0.0f, false}, {NoiseKind::microphone, 0.0f}, {1.0f, false}, {SpeakerKind::cone, 0.0f}, false, false},
    // SPEAKERPHONE: heard in the room it plays into
    {{0.0f, false}, {NoiseKind::microphone, 0.0f}, {1.0f, false}, {SpeakerKind::cone, 0.0f}, true, false},
    // WALKIE: a cheap 11 kHz converter, a carrier that hisses while keyed, a small driven speaker
    {{11025.0f, false}, {NoiseKind::radio, 0.0f}, {0.35f, true}, {SpeakerKind::cone, 6.0f}, false, false},
    // AM RADIO: the wire's noise, crackling half as often
    {{0.0f, false}, {NoiseKind::wire, 0.0002f}, {0.35f, false}, {SpeakerKind::cone, 0.0f}, false, false},
    // MEGAPHONE: a hard-driven horn, echoing off distant walls
    {{0.0f, false}, {NoiseKind::none, 0.0f}, {0.35f, false}, {SpeakerKind::horn, 14.0f}, false, true},
};

static_assert(std::size(kProfiles) == lineprofile::count && std::size(kTraits) == lineprofile::count);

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

const LineTraits& lineprofile::traitsAt(int index) noexcept LINEBIRD_NONBLOCKING
{
    return kTraits[clampedIndex(index)];
}
} // namespace linebird

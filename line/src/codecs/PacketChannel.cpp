#include "line/codecs/PacketChannel.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
namespace
{
// SplitMix64's finaliser: seeds that differ in one bit give streams that share nothing.
std::uint64_t mixed(std::uint64_t value) noexcept
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

constexpr std::uint64_t kFateStream = 0x6c696e6b;   // the link's states
constexpr std::uint64_t kPacketStream = 0x62697473; // each packet's own draws
constexpr std::uint64_t kDelayStream = 0x6a697474;  // the network's delays
} // namespace

juce::int64 streamSeed(juce::int64 lineSeed, std::uint64_t stream) noexcept
{
    return static_cast<juce::int64>(mixed(mixed(static_cast<std::uint64_t>(lineSeed)) ^ stream));
}

// The shapes below were chosen by ear and checked against long renders: a little loss in short
// bursts low on the control, where a listener hears clicks and dropped syllables; towards the top,
// a quarter of the call gone in outages of most of a second on average, several of them longer
// than a second in every minute. The poor spells grow faster than the loss, so a link audibly
// degrades before it breaks.
PacketChannel::Promise PacketChannel::promiseAt(float dropouts) noexcept LINEBIRD_NONBLOCKING
{
    const auto d = static_cast<double>(std::clamp(dropouts, 0.0f, 1.0f));
    return {0.25 * d * std::sqrt(d), 0.35 * std::sqrt(d), 1.0 + 39.0 * d * d, 5.0 + 20.0 * d};
}

// A birth and death chain good - poor - lost: an outage of mean length B is left with chance 1/B
// per packet; the poor state's exits share its mean spell between recovering and going down so
// that the shares of time come out as promised.
PacketChannel::Steps PacketChannel::stepsAt(float dropouts) noexcept LINEBIRD_NONBLOCKING
{
    const auto promise = promiseAt(dropouts);
    // A clean link: whatever state the control left it in, it is good again within two packets.
    if (promise.poorShare <= 0.0)
        return {0.0f, 1.0f, 0.0f, 1.0f};
    const auto lostToPoor = 1.0 / promise.meanOutage;
    const auto poorToLost = lostToPoor * promise.lostShare / promise.poorShare;
    const auto poorToGood = std::max(0.0, 1.0 / promise.meanPoorSpell - poorToLost);
    const auto goodShare = 1.0 - promise.poorShare - promise.lostShare;
    const auto goodToPoor = poorToGood * promise.poorShare / goodShare;
    return {static_cast<float>(goodToPoor), static_cast<float>(poorToGood), static_cast<float>(poorToLost),
            static_cast<float>(lostToPoor)};
}

PacketChannel::PacketChannel(juce::int64 lineSeed) noexcept
    : seed(lineSeed), random(streamSeed(lineSeed, kFateStream))
{
}

void PacketChannel::reset() noexcept LINEBIRD_NONBLOCKING
{
    random = LineRandom(streamSeed(seed, kFateStream));
    state = LinkState::good;
}

// One draw a packet whatever the state, so the sequence of draws never depends on the states met.
LinkState PacketChannel::next(float dropouts) noexcept LINEBIRD_NONBLOCKING
{
    if (dropouts != stepsFor)
    {
        steps = stepsAt(dropouts);
        stepsFor = dropouts;
    }
    const auto u = random.nextFloat();
    const auto current = state;
    switch (current)
    {
    case LinkState::good:
        if (u < steps.goodToPoor)
            state = LinkState::poor;
        break;
    case LinkState::poor:
        if (u < steps.poorToLost)
            state = LinkState::lost;
        else if (u < steps.poorToLost + steps.poorToGood)
            state = LinkState::good;
        break;
    case LinkState::lost:
        if (u < steps.lostToPoor)
            state = LinkState::poor;
        break;
    }
    return current;
}

LineRandom PacketChannel::packetDraws(juce::int64 packetIndex) const noexcept LINEBIRD_NONBLOCKING
{
    return LineRandom(streamSeed(seed, kPacketStream ^ mixed(static_cast<std::uint64_t>(packetIndex))));
}

LineRandom PacketChannel::delayDraws() const noexcept LINEBIRD_NONBLOCKING
{
    return LineRandom(streamSeed(seed, kDelayStream));
}
} // namespace linebird

#pragma once

#include "line/LineRandom.h"
#include "line/LineStatus.h"
#include "line/Nonblocking.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace linebird
{
// The state of the link while one packet crosses it.
enum class LinkState : std::uint8_t
{
    good, // the packet arrives whole and in time
    poor, // it arrives, but a radio link has turned bits over, or a network delivers it late
    lost  // it never arrives
};

// What became of one packet, as the far end's receiver saw it. An unsent packet is one the encoder
// kept back in a pause (DTX): nothing crossed the link, whatever its state, and the far end played
// comfort noise.
enum class PacketFate : std::uint8_t
{
    delivered,
    lost,
    damaged,
    unsent
};

// Where a damaged packet was hurt: a radio codec's sensitivity class (0 the most protected), or a
// packet that came too late to play.
enum class PacketHit : std::int8_t
{
    none = -1,
    classA = 0, // GSM's class Ia, AMR's class A: the receiver's CRC covers them
    classB = 1,
    classC = 2,
    late = 3
};

// One packet as the line carried it.
struct PacketRecord
{
    juce::int64 index = 0; // from the first packet after prepare, 20 ms apart
    LinkState link = LinkState::good;
    PacketFate fate = PacketFate::delivered;
    PacketHit hit = PacketHit::none;
    bool concealed = false;  // the decoder filled the packet in rather than decoding it
    bool recovering = false; // decoded, but soon after a concealed packet, while the loss is still heard
    bool rebuilt = false;    // missing, but rebuilt from the copy the next packet carried
};

// How the status table and the phone show a packet: a lost one as the signal lost; a damaged one,
// or one the decoder is still recovering with, as a poor connection, since the loss is heard there;
// an unsent one as the call going on, its comfort noise being what the far end should hear.
constexpr linestatus::Status statusHeardIn(const PacketRecord& record) noexcept
{
    if (record.fate == PacketFate::unsent)
        return linestatus::onCall;
    if (record.rebuilt)
        return linestatus::garbled;
    if (record.fate == PacketFate::lost)
        return linestatus::silenced;
    return record.fate == PacketFate::damaged || record.recovering ? linestatus::garbled : linestatus::onCall;
}

// The seed of one stream of the line's draws, apart from every other stream of the same line: seeds
// that differ in one bit, or streams of one seed, share nothing.
juce::int64 streamSeed(juce::int64 lineSeed, std::uint64_t stream) noexcept;

// The link the packets cross, stepped once per 20-ms packet: a Markov chain of three states, good,
// poor and lost, in the family of Gilbert and Elliott's burst channel. An outage is reached through
// a poor spell and left back into one, as a fading radio link or a congested network goes down and
// comes back. The dropouts control sets how much of the call the link spends poor and lost and how
// long an outage lasts, from a clean link at 0 to a call that breaks up for seconds at 1.
//
// The chain draws from its own generator, seeded from the line's seed alone, so every real codec,
// sample rate and block size meets the same packet fates, and the line's other draws are untouched.
class PacketChannel
{
public:
    // What the chain promises at a setting of the dropouts control, as shares of the packets and
    // mean lengths in packets; long renders hold the channel to them.
    struct Promise
    {
        double lostShare, poorShare, meanOutage, meanPoorSpell;
    };
    static Promise promiseAt(float dropouts) noexcept LINEBIRD_NONBLOCKING;

    explicit PacketChannel(juce::int64 lineSeed) noexcept;

    // Back to a good link and the sequence's start.
    void reset() noexcept LINEBIRD_NONBLOCKING;

    // The state the next packet meets. `dropouts` is the control's share, 0 to 1.
    LinkState next(float dropouts) noexcept LINEBIRD_NONBLOCKING;

    // A generator of its own for what happens to one packet's bits or its timing, so that the
    // draws one codec makes for a damaged packet never move another packet's fate.
    LineRandom packetDraws(juce::int64 packetIndex) const noexcept LINEBIRD_NONBLOCKING;

    // The start of a sequence of its own for the network's delays, one draw after another.
    LineRandom delayDraws() const noexcept LINEBIRD_NONBLOCKING;

private:
    struct Steps
    {
        float goodToPoor, poorToGood, poorToLost, lostToPoor;
    };
    static Steps stepsAt(float dropouts) noexcept LINEBIRD_NONBLOCKING;

    juce::int64 seed;
    LineRandom random;
    LinkState state = LinkState::good;
    float stepsFor = -1.0f;
    Steps steps{};
};
} // namespace linebird

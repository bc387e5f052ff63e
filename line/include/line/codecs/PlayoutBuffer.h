#pragma once

#include "line/Nonblocking.h"
#include "line/codecs/PacketChannel.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace linebird
{
// The far end's playout buffer on a packet network: the packets that have left the sender, kept by
// sequence number until their turn comes, however late and in whatever order they arrive, and the
// playout delay the receiver aims for, learnt from the delays it sees.
//
// Times are in host samples from the path's start. A packet's delay is counted as a receiver counts
// it, against its sequence number: its arrival less its index times the nominal packet spacing, so
// that a sender whose clock runs fast or slow shows as delays that shrink or grow. The aim is the
// delay that 98 % of the last second's packets kept within, and a margin: it rises as soon as the
// network gets jumpier and falls back over a few seconds once it calms, as adaptive receivers do.
class PlayoutBuffer
{
public:
    static constexpr int kSlots = 128;              // 2.56 s of 20-ms packets
    static constexpr int kWindow = 50;              // a second of packets
    static constexpr int kWindowRank = kWindow - 2; // the second largest of the window's delays
    // The share of the network's delays the buffer sets out to wait for: the second largest of 50
    // is the one 98 % of them keep within.
    static constexpr double kAimedShare = (kWindowRank + 1.0) / kWindow;
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    struct Packet
    {
        PacketRecord record;
        double startedAt = 0.0, sentAt = 0.0, arrivesAt = kNever;
        int bytes = 0;
        bool learnt = false; // its delay taken in, or known never to come
        std::uint8_t* data = nullptr;
        std::int16_t* input = nullptr;
    };

    // Room for every slot's packet and its input; not on the audio thread.
    void prepare(int largestPacket, int largestFrame);

    // Empty, aiming at `target`, with packets `spacing` apart and the aim kept `margin` above the
    // delays seen.
    void reset(double spacing, double target, double margin) noexcept LINEBIRD_NONBLOCKING;
    void setMargin(double newMargin) noexcept LINEBIRD_NONBLOCKING { margin = newMargin; }

    // The slot the sender fills for packet `index`, then hands over with `sent`.
    Packet& slotFor(juce::int64 index) noexcept LINEBIRD_NONBLOCKING;
    void sent(juce::int64 index) noexcept LINEBIRD_NONBLOCKING { sentCount = index + 1; }

    // Packet `index` if it had left the sender by `time`; nullptr if not, or if its slot went on to
    // a later packet.
    const Packet* sentBy(juce::int64 index, double time) const noexcept LINEBIRD_NONBLOCKING;

    // Takes in the delays of the packets that have arrived by `time`, and aims again.
    void learnArrivalsBy(double time) noexcept LINEBIRD_NONBLOCKING;

    // The playout delay aimed at, against the sequence number as the delays are.
    double target() const noexcept LINEBIRD_NONBLOCKING { return aim; }
    // The delay of packet `index` when it plays at `time`, on the same scale.
    double delayOf(juce::int64 index, double time) const noexcept LINEBIRD_NONBLOCKING
    {
        return time - static_cast<double>(index) * spacing;
    }

private:
    static constexpr int kLargestAim = 50; // packets' worth: a second

    void aimAgain(double delay) noexcept LINEBIRD_NONBLOCKING;

    std::array<Packet, kSlots> slots{};
    std::vector<std::uint8_t> packetBytes;
    std::vector<std::int16_t> inputSamples;
    juce::int64 sentCount = 0, learnt = 0; // every packet before `learnt` is taken in

    std::array<double, kWindow> window{}, sorted{};
    int windowFill = 0, windowNext = 0;
    double spacing = 960.0, aim = 0.0, margin = 0.0;
};
} // namespace linebird

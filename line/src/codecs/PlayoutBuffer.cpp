#include "line/codecs/PlayoutBuffer.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
namespace
{
// The aim falls back towards the delays seen with a time constant of two seconds of packets.
const double kRelease = std::exp(-1.0 / 100.0);
} // namespace

void PlayoutBuffer::prepare(int largestPacket, int largestFrame)
{
    packetBytes.assign(static_cast<size_t>(kSlots * largestPacket), 0);
    inputSamples.assign(static_cast<size_t>(kSlots * largestFrame), 0);
    for (size_t slot = 0; slot < slots.size(); ++slot)
    {
        slots[slot].data = packetBytes.data() + slot * static_cast<size_t>(largestPacket);
        slots[slot].input = inputSamples.data() + slot * static_cast<size_t>(largestFrame);
    }
}

void PlayoutBuffer::reset(double newSpacing, double target, double newMargin) noexcept LINEBIRD_NONBLOCKING
{
    for (auto& slot : slots)
    {
        slot.record = {};
        slot.learnt = false;
    }
    sentCount = learnt = 0;
    windowFill = windowNext = 0;
    spacing = newSpacing;
    aim = target;
    margin = newMargin;
}

PlayoutBuffer::Packet& PlayoutBuffer::slotFor(juce::int64 index) noexcept LINEBIRD_NONBLOCKING
{
    auto& slot = slots[static_cast<size_t>(index % kSlots)];
    slot.record = {};
    slot.record.index = index;
    slot.learnt = false;
    slot.arrivesAt = kNever;
    return slot;
}

const PlayoutBuffer::Packet* PlayoutBuffer::sentBy(juce::int64 index,
                                                   double time) const noexcept LINEBIRD_NONBLOCKING
{
    if (index < 0 || index >= sentCount)
        return nullptr;
    const auto& slot = slots[static_cast<size_t>(index % kSlots)];
    return slot.record.index == index && slot.sentAt <= time ? &slot : nullptr;
}

// As they arrive, in whatever order; a lost packet is passed over once it has been sent.
void PlayoutBuffer::learnArrivalsBy(double time) noexcept LINEBIRD_NONBLOCKING
{
    for (auto index = std::max(learnt, sentCount - kSlots); index < sentCount; ++index)
    {
        auto& slot = slots[static_cast<size_t>(index % kSlots)];
        if (slot.learnt || slot.record.index != index || slot.sentAt > time)
            continue;
        if (slot.arrivesAt <= time)
            aimAgain(delayOf(index, slot.arrivesAt));
        slot.learnt = slot.arrivesAt <= time || slot.arrivesAt == kNever;
    }
    while (learnt < sentCount && slots[static_cast<size_t>(learnt % kSlots)].learnt)
        ++learnt;
}

void PlayoutBuffer::aimAgain(double delay) noexcept LINEBIRD_NONBLOCKING
{
    window[static_cast<size_t>(windowNext)] = delay;
    windowNext = (windowNext + 1) % kWindow;
    windowFill = std::min(windowFill + 1, kWindow);

    std::copy_n(window.begin(), windowFill, sorted.begin());
    const auto rank = std::max(0, windowFill * kWindowRank / kWindow);
    std::nth_element(sorted.begin(), sorted.begin() + rank, sorted.begin() + windowFill);
    const auto wanted = std::min(sorted[static_cast<size_t>(rank)] + margin, kLargestAim * spacing);
    aim = wanted >= aim ? wanted : wanted + (aim - wanted) * kRelease;
}
} // namespace linebird

#include "line/codecs/CodecPath.h"

#include "line/codecs/CodecModule.h"
#include "line/codecs/RadioErrors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace linebird
{
namespace
{
constexpr std::array<int, 2> kCodecRates{8000, 16000};

// Speex's quality 4 keeps images and aliases below -88 dB and passes 3.4 kHz of an 8-kHz codec
// within 0.05 dB (6.8 kHz of a 16-kHz one), for a delay of 4 ms each way. Every step above costs
// more filter taps per sample for images already far below what a codec's own noise leaves.
constexpr int kResamplerQuality = 4;

// A packet network's poor spell: the share of its packets that come too late for the far end to
// play them.
constexpr float kLateShare = 0.3f;

// How many of the old codec's last samples fade out when another codec takes over: 2.5 ms at 48 kHz.
constexpr int kSwitchFade = 120;

// The queue is primed with a packet's worth of host samples and a little more: the resamplers
// hand over a sample early or late at rates that do not divide evenly.
constexpr int kPrimingSlack = 4;

int rateSlot(int codecRate) noexcept
{
    return codecRate == kCodecRates[0] ? 0 : 1;
}

std::int16_t toSample(float x) noexcept
{
    return static_cast<std::int16_t>(std::clamp(std::lrint(x * 32768.0f), -32768L, 32767L));
}
} // namespace

CodecPath::CodecPath(juce::int64 lineSeed) : channel(lineSeed) {}
CodecPath::~CodecPath() = default;

// A codec at the host's own rate needs no resampling.
void CodecPath::makeResamplers()
{
    const auto host = static_cast<spx_uint32_t>(std::lrint(hostRate));
    for (size_t slot = 0; slot < down.size(); ++slot)
    {
        const auto codecRate = static_cast<spx_uint32_t>(kCodecRates[slot]);
        down[slot].reset();
        up[slot].reset();
        downDelay[slot] = upDelay[slot] = 0;
        if (host != codecRate)
        {
            int error = 0;
            down[slot].reset(speex_resampler_init(1, host, codecRate, kResamplerQuality, &error));
            up[slot].reset(speex_resampler_init(1, codecRate, host, kResamplerQuality, &error));
            downDelay[slot] = speex_resampler_get_input_latency(down[slot].get());
            upDelay[slot] = speex_resampler_get_output_latency(up[slot].get());
        }
        resamplerDelay[slot] = downDelay[slot] + upDelay[slot];
    }
}

void CodecPath::prepare(double newHostRate, int largestRun)
{
    hostRate = newHostRate;
    makeResamplers();

    size_t largestFrame = 0, largestPacket = 0;
    int largestPriming = 0;
    for (const auto choice : kRealCodecs)
    {
        const auto& traits = traitsOf(choice);
        largestFrame = std::max(largestFrame, static_cast<size_t>(traits.frameSamples));
        largestPacket = std::max(largestPacket, static_cast<size_t>(traits.largestPacket));
        largestPriming = std::max(largestPriming, primingFor(traits));
        latencies[static_cast<size_t>(choice)] =
            primingFor(traits) + resamplerDelay[static_cast<size_t>(rateSlot(traits.sampleRate))] +
            static_cast<int>(std::lrint(traits.delay * hostRate / traits.sampleRate));
    }
    if (codecsReady())
        for (auto& codec : codecs)
            codec->prepare();

    // A run at the host's rate comes to at most largestRun x 16000 / hostRate samples at the
    // faster codec rate, and a few more as the resampler rounds.
    const auto codecSamplesPerRun = static_cast<size_t>(std::ceil(largestRun * 16000.0 / hostRate)) + 16;
    atCodecRate.assign(codecSamplesPerRun, 0.0f);
    decodedAtCodecRate.assign(largestFrame, 0.0f);
    packetInput.assign(largestFrame, 0);
    decoded.assign(largestFrame, 0);
    packet.assign(largestPacket, 0);
    // A change of codec may lengthen the queue by the difference of their latencies.
    queue.assign(static_cast<size_t>(2 * largestPriming + 2 * largestRun + largestLatency() + 64), 0.0f);
    packetCounts = {};
    channel.reset();
    packetIndex = 0;
    lastConcealed = false;
    sinceConcealed = std::numeric_limits<int>::max() / 2;
    selected = CodecChoice::count;
    select(CodecChoice::modelled, 0.0f);
}

bool CodecPath::prepareCodecs()
{
    if (codecsReady())
        return true;
    if (!codecmodule::load())
        return false;
    for (const auto choice : kRealCodecs)
    {
        auto codec = makeVoiceCodec(choice);
        codec->prepare();
        codecs[static_cast<size_t>(choice) - 1] = std::move(codec);
    }
    ready.store(true, std::memory_order_release);
    return true;
}

int CodecPath::primingFor(const CodecTraits& traits) const noexcept
{
    return static_cast<int>(std::ceil(traits.frameSamples * hostRate / traits.sampleRate)) + kPrimingSlack;
}

int CodecPath::latencyOf(CodecChoice codec) const noexcept LINEBIRD_NONBLOCKING
{
    return latencies[static_cast<size_t>(codec)];
}

int CodecPath::largestLatency() const noexcept
{
    return *std::max_element(latencies.begin(), latencies.end());
}

// From the modelled codec, or back to it, the path starts afresh. From one real codec to another
// the change waits for the packet being filled to leave, as a codec change in a call does, and the
// voice carries on: see changeCodec.
void CodecPath::select(CodecChoice codec, float quality) noexcept LINEBIRD_NONBLOCKING
{
    const auto playing = playable(codec);
    asked = playing;
    askedQuality = quality;
    if (playing != selected && (current == nullptr || playing == CodecChoice::modelled))
    {
        selected = playing;
        current = playing == CodecChoice::modelled ? nullptr : codecs[static_cast<size_t>(playing) - 1].get();
        restart();
    }
    if (current != nullptr && playing == selected)
        current->setMode(modeForQuality(current->traits(), quality));
}

// The queue still holds the old codec's voice, which plays out, faded over its last samples so
// that it does not stop on a click; the new codec's voice follows at the new latency, the queue
// lengthened with silence or shortened by the difference. A resampler that served another rate
// meanwhile starts from silence.
void CodecPath::changeCodec() noexcept LINEBIRD_NONBLOCKING
{
    const auto oldLatency = latencyOf(selected);
    const auto oldSlot = rateSlot(current->traits().sampleRate);
    selected = asked;
    current = codecs[static_cast<size_t>(selected) - 1].get();
    current->setMode(modeForQuality(current->traits(), askedQuality));
    const auto slot = static_cast<size_t>(rateSlot(current->traits().sampleRate));
    currentDown = down[slot].get();
    currentUp = up[slot].get();
    if (static_cast<int>(slot) != oldSlot)
        LINEBIRD_UNCHECKED_CALL(if (currentDown != nullptr) speex_resampler_reset_mem(currentDown);
                                if (currentUp != nullptr) speex_resampler_reset_mem(currentUp);)

    const auto change = latencyOf(selected) - oldLatency;
    queueFill = std::max(0, queueFill + std::min(change, 0));
    fadeOutQueueEnd();
    const auto size = static_cast<int>(queue.size());
    for (int i = 0; i < change; ++i)
        queue[static_cast<size_t>((queueRead + queueFill++) % size)] = 0.0f;
    firstPacketHere = packetIndex;
    takenHere = primingFor(current->traits()) - queueFill;
}

void CodecPath::fadeOutQueueEnd() noexcept LINEBIRD_NONBLOCKING
{
    const auto size = static_cast<int>(queue.size());
    const auto fade = std::min(queueFill, kSwitchFade);
    for (int i = 0; i < fade; ++i)
    {
        auto& sample = queue[static_cast<size_t>((queueRead + queueFill - 1 - i) % size)];
        sample *= static_cast<float>(i) / static_cast<float>(fade);
    }
}

void CodecPath::restart() noexcept LINEBIRD_NONBLOCKING
{
    packetFill = 0;
    queueRead = 0;
    firstPacketHere = packetIndex;
    takenHere = 0;
    std::fill(queue.begin(), queue.end(), 0.0f);
    if (current == nullptr)
    {
        queueFill = 0;
        return;
    }
    const auto slot = static_cast<size_t>(rateSlot(current->traits().sampleRate));
    currentDown = down[slot].get();
    currentUp = up[slot].get();
    LINEBIRD_UNCHECKED_CALL(if (currentDown != nullptr) speex_resampler_reset_mem(currentDown);
                            if (currentUp != nullptr) speex_resampler_reset_mem(currentUp);)
    queueFill = primingFor(current->traits());
}

void CodecPath::processRun(float* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    for (int used = 0; used < count;)
    {
        const auto filled = fillPacket(samples + used, count - used);
        if (filled.taken == 0 && filled.made == 0)
            break;
        used += filled.taken;
    }
    takeOutput(samples, count);
}

// Host samples into the packet being filled, no further than its end, so that a packet that
// leaves can hand over to another codec before the next sample is resampled.
CodecPath::Filled CodecPath::fillPacket(const float* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    const auto frameSamples = current->traits().frameSamples;
    const auto wanted = std::min(frameSamples - packetFill, static_cast<int>(atCodecRate.size()));
    int taken = 0, made = 0;
    if (currentDown == nullptr)
    {
        taken = made = std::min(count, wanted);
        std::copy_n(samples, made, atCodecRate.begin());
    }
    else
    {
        auto in = static_cast<spx_uint32_t>(count);
        auto out = static_cast<spx_uint32_t>(wanted);
        LINEBIRD_UNCHECKED_CALL(
            speex_resampler_process_float(currentDown, 0, samples, &in, atCodecRate.data(), &out);)
        taken = static_cast<int>(in);
        made = static_cast<int>(out);
    }
    for (int i = 0; i < made; ++i)
        packetInput[static_cast<size_t>(packetFill++)] = toSample(atCodecRate[static_cast<size_t>(i)]);
    if (packetFill == frameSamples)
    {
        passPacket();
        fromCodecRate();
        packetFill = 0;
        if (asked != selected)
            changeCodec();
    }
    return {taken, made};
}

float CodecPath::expectedLossAt(float dropouts) noexcept LINEBIRD_NONBLOCKING
{
    const auto promise = PacketChannel::promiseAt(dropouts);
    return static_cast<float>(promise.lostShare + promise.poorShare * kLateShare);
}

void CodecPath::tellEncoder() noexcept LINEBIRD_NONBLOCKING
{
    current->setDtx(dtx);
    current->setRecovery(recovery, recovery ? expectedLossAt(dropouts) : 0.0f);
}

// The link decides each packet's fate. A packet the encoder did not send meets no link: the
// channel still steps, so that every other packet's fate stays where it was. A lost packet is
// concealed by the decoder. Over a poor radio link the packet reaches the decoder with the bits its
// channel decoder left wrong, or as a bad frame when the CRC over the most protected bits fails;
// over a poor network it may come too late to play and is concealed like a lost one.
PacketRecord CodecPath::carry(int bytes) noexcept LINEBIRD_NONBLOCKING
{
    PacketRecord record;
    record.index = packetIndex++;
    record.link = heldLink ? *heldLink : channel.next(dropouts);
    if (bytes == 0)
        record.fate = PacketFate::unsent;
    else if (record.link == LinkState::lost)
    {
        record.fate = PacketFate::lost;
        record.concealed = true;
    }
    else if (record.link == LinkState::poor)
    {
        auto draws = channel.packetDraws(record.index);
        if (current->traits().poorLinkFlipsBits)
        {
            const auto damage =
                damageOverPoorLink(current->bitClasses(packet.data(), bytes), packet.data(), draws);
            record.hit = damage.hit;
            record.concealed = damage.frameBad;
        }
        else if (draws.nextFloat() < kLateShare)
        {
            record.hit = PacketHit::late;
            record.concealed = true;
        }
        if (record.hit != PacketHit::none)
            record.fate = PacketFate::damaged;
    }
    sinceConcealed = record.concealed ? 0 : sinceConcealed + 1;
    record.recovering = !record.concealed && record.fate != PacketFate::unsent &&
                        sinceConcealed <= current->traits().recoveryPackets;
    return record;
}

void CodecPath::count(const PacketRecord& record) noexcept LINEBIRD_NONBLOCKING
{
    ++packetCounts.packets;
    packetCounts.lost += record.fate == PacketFate::lost ? 1 : 0;
    packetCounts.damaged += record.fate == PacketFate::damaged ? 1 : 0;
    packetCounts.concealed += record.concealed ? 1 : 0;
    packetCounts.concealedRuns += record.concealed && !lastConcealed ? 1 : 0;
    packetCounts.unsent += record.fate == PacketFate::unsent ? 1 : 0;
    lastConcealed = record.concealed;
    recentStatuses[static_cast<size_t>(record.index) % recentStatuses.size()] = statusHeardIn(record);
}

void CodecPath::passPacket() noexcept LINEBIRD_NONBLOCKING
{
    tellEncoder();
    const auto bytes = current->encode(packetInput.data(), packet.data());
    const auto record = carry(bytes);
    count(record);
    if (record.fate == PacketFate::unsent)
        current->decodeUnsent(decoded.data());
    else if (record.fate == PacketFate::lost || record.hit == PacketHit::late)
        current->conceal(decoded.data());
    else if (record.concealed)
        current->decodeBadFrame(packet.data(), bytes, decoded.data());
    else
        current->decode(packet.data(), bytes, decoded.data());
    if (packetListener != nullptr)
        packetListener->packetPassed({packetInput.data(), packet.data(), bytes, record, decoded.data()});
}

void CodecPath::fromCodecRate() noexcept LINEBIRD_NONBLOCKING
{
    const auto frameSamples = current->traits().frameSamples;
    for (int i = 0; i < frameSamples; ++i)
        decodedAtCodecRate[static_cast<size_t>(i)] =
            static_cast<float>(decoded[static_cast<size_t>(i)]) / 32768.0f;

    const auto size = static_cast<int>(queue.size());
    auto write = (queueRead + queueFill) % size;
    if (currentUp == nullptr)
    {
        for (int i = 0; i < frameSamples; ++i, write = (write + 1) % size)
            queue[static_cast<size_t>(write)] = decodedAtCodecRate[static_cast<size_t>(i)];
        queueFill += frameSamples;
        return;
    }
    // Into the ring in at most two straight runs.
    auto* input = decodedAtCodecRate.data();
    auto left = static_cast<spx_uint32_t>(frameSamples);
    while (left > 0)
    {
        auto taken = left;
        auto made = static_cast<spx_uint32_t>(size - write);
        LINEBIRD_UNCHECKED_CALL(
            speex_resampler_process_float(currentUp, 0, input, &taken, queue.data() + write, &made);)
        input += taken;
        left -= taken;
        queueFill += static_cast<int>(made);
        write = (write + static_cast<int>(made)) % size;
    }
}

void CodecPath::takeOutput(float* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    const auto size = static_cast<int>(queue.size());
    const auto available = std::min(count, queueFill);
    for (int i = 0; i < available; ++i)
    {
        samples[i] = queue[static_cast<size_t>(queueRead)];
        queueRead = queueRead + 1 == size ? 0 : queueRead + 1;
    }
    queueFill -= available;
    takenHere += available;
    // Never reached with the priming above; silence rather than a stale ring if it ever were.
    std::fill(samples + available, samples + count, 0.0f);
}

// Packet k since the codec last changed starts in the path's output after the priming and the
// upsampler's delay.
linestatus::Status CodecPath::heardStatus() const noexcept LINEBIRD_NONBLOCKING
{
    if (current == nullptr)
        return linestatus::onCall;
    const auto& traits = current->traits();
    const auto slot = static_cast<size_t>(rateSlot(traits.sampleRate));
    const auto into = static_cast<double>(takenHere - primingFor(traits) - upDelay[slot]);
    if (into < 0.0)
        return linestatus::onCall;
    const auto heard = firstPacketHere + static_cast<juce::int64>(into / slots().samplesPerPacket);
    if (heard >= packetIndex)
        return linestatus::onCall;
    return recentStatuses[static_cast<size_t>(heard) % recentStatuses.size()];
}

// The decoder's packet k is the encoder's input from k packets in, late by the downsampler's delay
// and the codec's own look-ahead; the output is lined up with the input, so those are the offset.
CodecPath::Slots CodecPath::slots() const noexcept
{
    if (current == nullptr)
        return {};
    const auto& traits = current->traits();
    const auto ratio = hostRate / traits.sampleRate;
    const auto slot = static_cast<size_t>(rateSlot(traits.sampleRate));
    return {traits.frameSamples * ratio, downDelay[slot] + traits.delay * ratio};
}
} // namespace linebird

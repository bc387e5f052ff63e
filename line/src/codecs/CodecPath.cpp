#include "line/codecs/CodecPath.h"

#include "line/codecs/CodecModule.h"
#include "line/codecs/RadioErrors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <tuple>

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

// The buffer corrects its delay once it is this share of a packet off its aim, and stops once it
// is within the second share.
constexpr double kStartCorrecting = 0.25, kStopCorrecting = 1.0 / 16.0;

// Below this peak a packet is a pause in the speech, where the buffer may play at twice or half
// the speed unheard: -30 dBFS.
constexpr int kQuietPeak = 1036;
// A packet with this share of its energy within a fifth of it holds a click or a plosive, which
// stretching would smear or repeat: it passes as it came. Voiced speech spreads its energy over
// every pitch period.
constexpr double kTransientShare = 0.7;
constexpr int kTransientParts = 5;
// In speech the buffer plays at most this much faster or slower, as receivers do between pauses.
constexpr double kSpeechSqueeze = 0.2, kSpeechStretch = 0.25;

// The sender's clock runs `ppm` apart from the receiver's: at the codec's rate its converter makes
// 1e6 + ppm samples of every 1e6. The drift is a stage of its own after the host's converter, at
// the codec's low rate, since a fraction that fine would keep speex from its precomputed filter.
// Not marked as never blocking: prepare calls it first to grow speex's tables, which allocates.
void setDriftOf(SpeexResamplerState* drift, int codecRate, float ppm) noexcept
{
    constexpr spx_uint32_t kMillion = 1000000;
    const auto rate = static_cast<spx_uint32_t>(codecRate);
    const auto shifted =
        static_cast<spx_uint32_t>(static_cast<int>(kMillion) + static_cast<int>(std::lrint(ppm)));
    // speex carries its position between input samples over to a new fraction by multiplying
    // terms this large, which overflows; the converter starts afresh instead.
    speex_resampler_reset_mem(drift);
    speex_resampler_set_rate_frac(drift, kMillion, shifted, rate, rate);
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
        int made = 0;
        drift[slot].reset(speex_resampler_init(1, codecRate, codecRate, kResamplerQuality, &made));
        // Its tables and memory grown once to the largest drift's, so that no setting needs more.
        for (const auto ppm : {Network::kLargestDriftPpm, -Network::kLargestDriftPpm, 0.0f})
            setDriftOf(drift[slot].get(), kCodecRates[slot], ppm);
        driftSet = 0.0f;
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
    driftInput.assign(codecSamplesPerRun, 0.0f);
    driftPending = 0;
    // A packet stretched to twice its length comes out after the voice the time scaler held, at
    // most two of its longest pitch periods, 1/60 s each: less than two packets.
    const auto largestScaled =
        static_cast<size_t>(std::ceil(TimeScaler::kLargestRate * static_cast<float>(largestFrame)) +
                            static_cast<float>(2 * largestFrame + 64));
    decodedAtCodecRate.assign(largestScaled, 0.0f);
    packetInput.assign(largestFrame, 0);
    decoded.assign(largestFrame, 0);
    scaled.assign(largestScaled, 0);
    packet.assign(largestPacket, 0);
    playout.prepare(static_cast<int>(largestPacket), static_cast<int>(largestFrame));
    delays.reset(channel.delayDraws());
    // A change of codec may lengthen the queue by the difference of their latencies; the playout
    // buffer starts it with its nominal delay, and a packet stretched to twice its length may
    // come out of the time scaler with the voice it held back.
    const auto largestScaledAtHost =
        static_cast<int>(std::ceil(static_cast<double>(largestScaled) * hostRate / 8000.0));
    queue.assign(static_cast<size_t>(2 * largestPriming + 2 * largestRun + largestLatency() +
                                     largestScaledAtHost + 64),
                 0.0f);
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
    scaler = makeTimeScaler();
    ready.store(true, std::memory_order_release);
    return true;
}

int CodecPath::primingFor(const CodecTraits& traits) const noexcept
{
    return static_cast<int>(std::ceil(traits.frameSamples * hostRate / traits.sampleRate)) + kPrimingSlack;
}

int CodecPath::latencyOf(CodecChoice codec, const Network& over) const noexcept LINEBIRD_NONBLOCKING
{
    const auto fixed = latencies[static_cast<size_t>(codec)];
    if (!buffers(codec, over))
        return fixed;
    return fixed + static_cast<int>(std::lrint(bufferAim(traitsOf(codec), over)));
}

int CodecPath::largestLatency() const noexcept
{
    const Network jumpiest{Network::kLargestJitterMs, 0.0f, true};
    int largest = 0;
    for (const auto choice : kRealCodecs)
        largest = std::max(largest, latencyOf(choice, jumpiest));
    return largest;
}

bool CodecPath::buffers(CodecChoice codec, const Network& over) noexcept LINEBIRD_NONBLOCKING
{
    // `count` stands for no codec at all, as prepare leaves the path.
    if (codec == CodecChoice::modelled || codec == CodecChoice::count || traitsOf(codec).poorLinkFlipsBits)
        return false;
    return over.jitterMs > 0.0f || over.driftPpm != 0.0f || over.recovery;
}

double CodecPath::packetSpacing(const CodecTraits& traits) const noexcept LINEBIRD_NONBLOCKING
{
    return traits.frameSamples * hostRate / traits.sampleRate;
}

// The buffer keeps two packets in hand beyond the delays it waits for: while the time scaler works
// it looks up to 33 ms ahead and removes or repeats whole pitch periods, up to 17 ms at a time, and
// a clock drifting apart must not make a packet late before the buffer has caught up. With in-band
// recovery it waits a packet more, so that the packet after a lost one is there to rebuild it from.
double CodecPath::bufferMargin(const CodecTraits& traits,
                               const Network& over) const noexcept LINEBIRD_NONBLOCKING
{
    return packetSpacing(traits) * (over.recovery ? 3.0 : 2.0);
}

// Its nominal delay beyond the fixed path's: what it starts at, and what the line announces.
double CodecPath::bufferAim(const CodecTraits& traits,
                            const Network& over) const noexcept LINEBIRD_NONBLOCKING
{
    const auto jitter =
        NetworkDelay::quantile(PlayoutBuffer::kAimedShare, static_cast<double>(over.jitterMs)) * hostRate /
        1000.0;
    return jitter + bufferMargin(traits, over);
}

void CodecPath::setNetwork(const Network& over) noexcept LINEBIRD_NONBLOCKING
{
    const auto wasBuffering = buffers(selected, network);
    const auto wasDrifting = network.driftPpm != 0.0f;
    network = over;
    if (over.driftPpm != driftSet)
        setDrift(over.driftPpm);
    // The sender's converter is another one while its clock runs apart.
    if (current != nullptr &&
        (buffers(selected, network) != wasBuffering || (buffering && wasDrifting != (over.driftPpm != 0.0f))))
        restart();
    else if (buffering)
        playout.setMargin(bufferMargin(current->traits(), network));
}

void CodecPath::setDrift(float ppm) noexcept LINEBIRD_NONBLOCKING
{
    driftSet = std::clamp(ppm, -Network::kLargestDriftPpm, Network::kLargestDriftPpm);
    for (size_t slot = 0; slot < drift.size(); ++slot)
        LINEBIRD_UNCHECKED_CALL(setDriftOf(drift[slot].get(), kCodecRates[slot], driftSet);)
    driftPending = 0;
}

// From the modelled codec, or back to it, the path starts afresh. From one real codec to another
// the change waits for the packet being filled to leave, as a codec change in a call does, and the
// voice carries on: see changeCodec.
void CodecPath::select(CodecChoice codec, float quality) noexcept LINEBIRD_NONBLOCKING
{
    const auto playing = playable(codec);
    asked = playing;
    askedQuality = quality;
    const auto smoothly = !buffers(selected, network) && !buffers(playing, network);
    if (playing != selected && (current == nullptr || playing == CodecChoice::modelled || !smoothly))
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
    const auto oldLatency = latencyOf(selected, network);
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

    const auto change = latencyOf(selected, network) - oldLatency;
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
    buffering = false;
    currentDrift = nullptr;
    driftPending = 0;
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
    if (buffers(selected, network))
        restartBuffer();
}

// The playout buffer starts empty at its nominal delay: the queue holds that much silence more
// than the fixed path's packet, and the first packet is due when it has played.
void CodecPath::restartBuffer() noexcept LINEBIRD_NONBLOCKING
{
    const auto& traits = current->traits();
    const auto aim = static_cast<int>(std::lrint(bufferAim(traits, network)));
    buffering = true;
    queueFill += aim;
    queued = queueFill;
    outputTaken = 0;
    nextToPlay = packetIndex;
    sendClock = lastArrival = lastPlayedAt = 0.0;
    adjusting = false;
    heardCount = 0;
    playingDelay = queueFill - packetSpacing(traits);
    playout.reset(packetSpacing(traits), static_cast<double>(queueFill), bufferMargin(traits, network));
    scaler->reset(traits.sampleRate);
    if (network.driftPpm != 0.0f)
    {
        currentDrift = drift[static_cast<size_t>(rateSlot(traits.sampleRate))].get();
        LINEBIRD_UNCHECKED_CALL(speex_resampler_reset_mem(currentDrift);)
    }
}

void CodecPath::processRun(float* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    // The drift's stage may still hold samples for whole packets once the run's input is taken.
    for (int used = 0; used < count || currentDrift != nullptr;)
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
    if (currentDrift != nullptr)
        std::tie(taken, made) = toDriftedRate(samples, count, wanted);
    else if (currentDown == nullptr)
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
        packetFill = 0;
        if (buffering)
        {
            sendPacket();
            return {taken, made};
        }
        passPacket();
        fromCodecRate(decoded.data(), frameSamples);
        if (asked != selected)
            changeCodec();
    }
    return {taken, made};
}

// Through the host's converter to the codec's rate, then the sender's clock's drift, taking no more
// than the drift stage has room for; what it has not taken yet waits for the next call.
std::pair<int, int> CodecPath::toDriftedRate(const float* samples, int count,
                                             int wanted) noexcept LINEBIRD_NONBLOCKING
{
    const auto room = static_cast<int>(driftInput.size()) - driftPending;
    int taken = 0;
    if (currentDown == nullptr)
    {
        taken = std::min(count, room);
        std::copy_n(samples, taken, driftInput.begin() + driftPending);
        driftPending += taken;
    }
    else
    {
        auto in = static_cast<spx_uint32_t>(count);
        auto out = static_cast<spx_uint32_t>(room);
        LINEBIRD_UNCHECKED_CALL(speex_resampler_process_float(currentDown, 0, samples, &in,
                                                              driftInput.data() + driftPending, &out);)
        taken = static_cast<int>(in);
        driftPending += static_cast<int>(out);
    }
    auto in = static_cast<spx_uint32_t>(driftPending);
    auto out = static_cast<spx_uint32_t>(wanted);
    LINEBIRD_UNCHECKED_CALL(
        speex_resampler_process_float(currentDrift, 0, driftInput.data(), &in, atCodecRate.data(), &out);)
    std::copy(driftInput.begin() + static_cast<std::ptrdiff_t>(in), driftInput.begin() + driftPending,
              driftInput.begin());
    driftPending -= static_cast<int>(in);
    return {taken, static_cast<int>(out)};
}

float CodecPath::expectedLossAt(float dropouts, const Network& over) noexcept LINEBIRD_NONBLOCKING
{
    const auto promise = PacketChannel::promiseAt(dropouts);
    const auto lateOverNetwork = over.jitterMs > 0.0f ? 1.0 - PlayoutBuffer::kAimedShare : 0.0;
    return static_cast<float>(promise.lostShare + promise.poorShare * kLateShare + lateOverNetwork);
}

// In-band recovery only through the playout buffer, which holds the next packet when one is lost.
void CodecPath::tellEncoder() noexcept LINEBIRD_NONBLOCKING
{
    const auto recovery = buffering && network.recovery;
    current->setDtx(dtx);
    current->setRecovery(recovery, recovery ? expectedLossAt(dropouts, network) : 0.0f);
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
    return record;
}

void CodecPath::settle(PacketRecord& record) noexcept LINEBIRD_NONBLOCKING
{
    sinceConcealed = record.concealed ? 0 : sinceConcealed + 1;
    record.recovering = !record.concealed && record.fate != PacketFate::unsent &&
                        sinceConcealed <= current->traits().recoveryPackets;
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
    auto record = carry(bytes);
    settle(record);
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
    {
        // The packet plays in its slot, as long as it lasted.
        const auto fixed = slots();
        const auto voiceAt = static_cast<double>(record.index) * fixed.samplesPerPacket - fixed.offset;
        const auto sentAt = static_cast<double>(record.index + 1) * fixed.samplesPerPacket;
        const auto arrivedAt =
            record.concealed && record.hit != PacketHit::classA ? PlayoutBuffer::kNever : sentAt;
        const PacketTiming timing{voiceAt, sentAt, arrivedAt, voiceAt + latency(), fixed.samplesPerPacket};
        packetListener->packetPassed(
            {packetInput.data(), packet.data(), bytes, record, decoded.data(), timing});
    }
}

// The sender's side of the playout buffer: the packet leaves, and the network decides when it
// arrives. A packet lost, or late on a poor link, never arrives in time.
void CodecPath::sendPacket() noexcept LINEBIRD_NONBLOCKING
{
    auto& slot = playout.slotFor(packetIndex);
    tellEncoder();
    slot.bytes = current->encode(packetInput.data(), slot.data);
    std::copy_n(packetInput.data(), current->traits().frameSamples, slot.input);
    slot.record = carry(slot.bytes);
    // A packet leaves once its last sample is in, by the sender's clock: as many host samples
    // after the one before as its samples take at the sender's rate.
    slot.startedAt = sendClock;
    sendClock += packetSpacing(current->traits()) / (1.0 + static_cast<double>(driftSet) * 1e-6);
    slot.sentAt = sendClock;
    const auto delay = delays.next(static_cast<double>(network.jitterMs)) * hostRate / 1000.0;
    const auto arrives = !slot.record.concealed && slot.record.fate != PacketFate::unsent;
    slot.arrivesAt = arrives ? slot.sentAt + delay : PlayoutBuffer::kNever;
    if (arrives)
    {
        packetCounts.reordered += slot.arrivesAt < lastArrival ? 1 : 0;
        lastArrival = slot.arrivesAt;
    }
    playout.sent(slot.record.index);
}

// Packets play in turn as the output needs them: each is decoded when the queue runs short.
void CodecPath::playUntil(juce::int64 needed) noexcept LINEBIRD_NONBLOCKING
{
    // A packet stretched or squeezed always yields some voice within a few packets; the bound
    // only keeps a fault from hanging the audio thread.
    for (int tries = 0; queued < needed && tries < 64; ++tries)
        playNext();
}

// The receiver's side: the packet due now is decoded if it has arrived, and concealed if it has not
// (lost, or too late: it is then thrown away when it comes). The voice is then stretched or
// squeezed towards the delay the buffer aims at.
void CodecPath::playNext() noexcept LINEBIRD_NONBLOCKING
{
    const auto& traits = current->traits();
    // Decoded once the voice before it has been handed on; the voice the time scaler still holds
    // plays before it too, but the packet had to be there to be decoded.
    const auto due = static_cast<double>(queued);
    playout.learnArrivalsBy(due);
    const auto index = nextToPlay;
    const auto* arrival = playout.sentBy(index, due);
    // A packet the sender kept back, or one lost on the way, is known for what it is when its turn
    // comes; any other must have arrived.
    const auto inTime =
        arrival != nullptr && (arrival->record.concealed || arrival->record.fate == PacketFate::unsent ||
                               arrival->arrivesAt <= due);
    ++nextToPlay;

    PacketRecord record;
    record.index = index;
    if (arrival != nullptr)
        record = arrival->record;
    if (!inTime)
    {
        record.fate = PacketFate::damaged;
        record.hit = PacketHit::late;
        record.concealed = true;
    }
    if (record.fate == PacketFate::unsent)
        current->decodeUnsent(decoded.data());
    else if (!record.concealed)
        current->decode(arrival->data, arrival->bytes, decoded.data());
    else if (rebuildFromNext(index, due))
    {
        record.concealed = false;
        record.rebuilt = true;
    }
    else
        current->conceal(decoded.data());
    settle(record);
    count(record);

    if (arrival != nullptr)
        playingDelay = due - arrival->sentAt;
    const auto error = playout.target() - playout.delayOf(index, due);
    scaler->setRate(playoutRate(decoded.data(), traits.frameSamples, error));
    const auto heldBefore = scaler->held();
    const auto made = scaler->process(decoded.data(), traits.frameSamples, scaled.data());
    const auto rate = static_cast<double>(scaler->currentRate());
    const auto toHost = hostRate / traits.sampleRate;
    const auto consumed = heldBefore + traits.frameSamples - scaler->held();
    packetCounts.stretched += (made - consumed) * toHost;

    // The voice the scaler held plays first. Handed on as it came, it lasts as long as it did; while
    // the scaler works, its periods are added or dropped where it finds them, so the packet is
    // placed where it may begin at the earliest, never after a packet that follows. The packets
    // begin a sample apart at least, so that each keeps a row of its own.
    const auto heldPlays = rate == 1.0 ? heldBefore * toHost : 0.0;
    lastPlayedAt = std::max(lastPlayedAt + 1.0, due + heldPlays);
    const auto sentAt =
        arrival != nullptr ? arrival->sentAt
                           : sendClock + static_cast<double>(index - packetIndex + 1) * packetSpacing(traits);
    const auto startedAt = arrival != nullptr ? arrival->startedAt : sentAt - packetSpacing(traits);
    const PacketTiming timing{startedAt - slots().offset, sentAt,
                              arrival != nullptr ? arrival->arrivesAt : PlayoutBuffer::kNever,
                              lastPlayedAt + upDelay[static_cast<size_t>(rateSlot(traits.sampleRate))],
                              rate * packetSpacing(traits)};
    heardPackets[static_cast<size_t>(heardCount++ % static_cast<juce::int64>(heardPackets.size()))] = {
        timing.playedAt, statusHeardIn(record)};
    if (packetListener != nullptr)
        packetListener->packetPassed(
            {arrival != nullptr ? arrival->input : nullptr, arrival != nullptr ? arrival->data : nullptr,
             arrival != nullptr ? arrival->bytes : 0, record, decoded.data(), timing});
    fromCodecRate(scaled.data(), made);
}

// With in-band recovery, a packet missing at its turn is rebuilt from the copy the next one carries,
// if that one is already there.
bool CodecPath::rebuildFromNext(juce::int64 index, double due) noexcept LINEBIRD_NONBLOCKING
{
    if (!network.recovery || !current->traits().recoversFromNext)
        return false;
    const auto* next = playout.sentBy(index + 1, due);
    if (next == nullptr || next->record.concealed || next->record.fate == PacketFate::unsent ||
        next->arrivesAt > due)
        return false;
    return current->recover(next->data, next->bytes, decoded.data());
}

// In pauses the buffer corrects at up to twice or half the speed, in speech far more gently, and
// never across a click or a plosive.
float CodecPath::playoutRate(const std::int16_t* samples, int count,
                             double error) noexcept LINEBIRD_NONBLOCKING
{
    const auto spacing = packetSpacing(current->traits());
    if (std::abs(error) < spacing * (adjusting ? kStopCorrecting : kStartCorrecting))
    {
        adjusting = false;
        return 1.0f;
    }
    adjusting = true;
    int peak = 0;
    std::array<double, kTransientParts> energies{};
    for (int i = 0; i < count; ++i)
    {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        energies[static_cast<size_t>(i * kTransientParts / count)] +=
            static_cast<double>(samples[i]) * samples[i];
    }
    const auto share = error / spacing;
    if (peak < kQuietPeak)
        return static_cast<float>(
            1.0 + std::clamp(share, 1.0 / TimeScaler::kLargestRate - 1.0, TimeScaler::kLargestRate - 1.0));
    const auto energy = std::accumulate(energies.begin(), energies.end(), 0.0);
    if (*std::max_element(energies.begin(), energies.end()) > kTransientShare * energy)
        return 1.0f;
    return static_cast<float>(1.0 + std::clamp(share, -kSpeechSqueeze, kSpeechStretch));
}

void CodecPath::fromCodecRate(const std::int16_t* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    const auto frameSamples = count;
    for (int i = 0; i < frameSamples; ++i)
        decodedAtCodecRate[static_cast<size_t>(i)] = static_cast<float>(samples[i]) / 32768.0f;

    const auto size = static_cast<int>(queue.size());
    auto write = (queueRead + queueFill) % size;
    if (currentUp == nullptr)
    {
        for (int i = 0; i < frameSamples; ++i, write = (write + 1) % size)
            queue[static_cast<size_t>(write)] = decodedAtCodecRate[static_cast<size_t>(i)];
        queueFill += frameSamples;
        queued += frameSamples;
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
        queued += static_cast<int>(made);
        write = (write + static_cast<int>(made)) % size;
    }
}

void CodecPath::takeOutput(float* samples, int count) noexcept LINEBIRD_NONBLOCKING
{
    if (buffering)
        playUntil(outputTaken + count);
    outputTaken += count;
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
linestatus::Status CodecPath::heardStatus(int samplesAgo) const noexcept LINEBIRD_NONBLOCKING
{
    if (current == nullptr)
        return linestatus::onCall;
    if (buffering)
        return bufferedStatus(samplesAgo);
    const auto& traits = current->traits();
    const auto slot = static_cast<size_t>(rateSlot(traits.sampleRate));
    const auto into = static_cast<double>(takenHere - samplesAgo - primingFor(traits) - upDelay[slot]);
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

// The packet last to begin playing in the output `samplesAgo` before now.
linestatus::Status CodecPath::bufferedStatus(int samplesAgo) const noexcept LINEBIRD_NONBLOCKING
{
    const auto size = static_cast<juce::int64>(heardPackets.size());
    for (auto k = heardCount - 1; k >= std::max<juce::int64>(0, heardCount - size); --k)
    {
        const auto& played = heardPackets[static_cast<size_t>(k % size)];
        if (played.playedAt <= static_cast<double>(outputTaken - samplesAgo))
            return played.status;
    }
    return linestatus::onCall;
}
} // namespace linebird

#include "line/Chain.h"

#include "line/LineProfile.h"

#include <algorithm>
#include <cmath>

namespace linebird
{
namespace
{
// One bad sample from a host or an upstream plug-in would otherwise stay in every filter,
// envelope and ring of the line until the next prepare.
float finiteOrSilent(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

// No real signal comes near +60 dBFS, but a finite sample far above it (a float file holding
// 3e38) would overflow the mono sum and the stages after it into infinities and NaN.
float boundedForLine(float x) noexcept
{
    constexpr float kCeiling = 1000.0f;
    return std::clamp(x, -kCeiling, kCeiling);
}

// The second codec's path draws from a stream of its own, so that it never moves the first's.
constexpr std::uint64_t kBridgeStream = 0x636f7265;
} // namespace

Chain::Chain(juce::int64 seed) : random(seed), codecPath(seed), bridgePath(streamSeed(seed, kBridgeStream))
{
    bridgePath.holdLink(LinkState::good);
    // Sized here too, so a host that processes before preparing hears silence, not a crash.
    frames.size(frameSize);
    echoes.prepare(sampleRate);
    dry.prepare(frameSize, frameSize);
}

int Chain::profileIndexOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING
{
    return static_cast<int>(std::lrint(settings[Param::type]));
}

CodecChoice Chain::codecOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING
{
    return codecChoiceFrom(settings[Param::codec]);
}

CodecPath::Network Chain::networkOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING
{
    return {settings[Param::jitter], settings[Param::drift], settings[Param::fec] > 0.5f};
}

CodecChoice Chain::bridgeOf(const LineSettings& settings) noexcept LINEBIRD_NONBLOCKING
{
    return codecChoiceFrom(settings[Param::bridge]);
}

// A change of either codec changes the line's latency, and the dry path follows it, as it follows
// the playout buffer's nominal delay, which the network's jitter sets. The modelled codec's frames
// pick up from silence, as they do after prepare. The quality control picks both codecs' modes.
void Chain::selectCodec(const LineSettings& settings, float quality) noexcept LINEBIRD_NONBLOCKING
{
    const auto codec = codecPath.playable(codecOf(settings));
    const auto bridge = bridgePath.playable(bridgeOf(settings));
    const auto network = networkOf(settings);
    const auto latencyBefore = latency();
    codecPath.setNetwork(network);
    codecPath.select(codec, quality);
    bridgePath.select(bridge, quality);
    codecPath.setDtx(settings[Param::dtx] > 0.5f);
    networkInUse = network;
    if (codec == codecInUse && bridge == bridgeInUse)
    {
        if (latency() != latencyBefore)
            dry.setLength(latency());
        return;
    }
    if (codecInUse != CodecChoice::modelled && codec == CodecChoice::modelled)
        frames.clearVoice();
    codecInUse = codec;
    bridgeInUse = bridge;
    dry.setLength(latency());
}

void Chain::setupFilters(int index) noexcept LINEBIRD_NONBLOCKING
{
    const auto& p = lineprofile::at(index);
    const auto fs = static_cast<float>(sampleRate);
    band.setup(p, fs);
    converter.setupFilters(fs);
    post.setup(p, fs);
    currentProfile = index;
}

void Chain::prepare(double newSampleRate, const LineSettings& settings)
{
    sampleRate = newSampleRate;
    frameSize = frameSizeAt(sampleRate);

    frames.prepare(frameSize);
    codecPath.prepare(sampleRate, kChunk);
    bridgePath.prepare(sampleRate, kChunk);
    if (asksRealCodec(settings))
        prepareRealCodecs();
    codecInUse = codecPath.playable(codecOf(settings));
    networkInUse = networkOf(settings);
    codecPath.setNetwork(networkInUse);
    bridgeInUse = bridgePath.playable(bridgeOf(settings));
    codecPath.select(codecInUse, settings[Param::quality] / 100.0f);
    bridgePath.select(bridgeInUse, settings[Param::quality] / 100.0f);
    dry.prepare(std::max(frameSize, codecPath.largestLatency()) + bridgePath.largestLatency(), latency());
    band.clear();
    speaker.clear();
    converter.clearFilters();
    post.clear();
    echoes.prepare(sampleRate);
    room.prepare(sampleRate);

    currentProfile = -1;
    setupFilters(profileIndexOf(settings));

    leveler.reset();
    gate.reset();
    converter.reset();
    noise.reset();
}

Chain::BlockSettings Chain::takeSnapshot(int index, const LineSettings& settings, bool bypassed,
                                         Transport transport) const noexcept LINEBIRD_NONBLOCKING
{
    const auto& p = lineprofile::at(index);
    const auto& t = p.traits;
    const auto share = [&settings](Param param) { return settings[param] / 100.0f; };

    BlockSettings block{};
    block.profile = &p;
    block.traits = &t;
    block.bypassOn = bypassed || settings[Param::bypass] > 0.5f;
    block.quality = share(Param::quality);
    block.dropouts = share(Param::dropouts);
    block.leveler = share(Param::leveler);
    block.gate = std::clamp(share(Param::gate) * t.gate.range, 0.0f, 1.0f);
    block.speaker = std::min(1.0f, p.speakerBase + (1.0f - p.speakerBase) * share(Param::speaker));
    block.noise = share(Param::noise);
    block.alwaysNoise = settings[Param::noiseMode] > 0.5f;
    block.mix = share(Param::mix);
    block.outputGain = juce::Decibels::decibelsToGain(settings[Param::output]);
    block.transport = transport;
    return block;
}

// The call's clock starts again whenever the host starts playing.
void Chain::followTransport(const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    if (block.transport.known && block.transport.playing && !wasPlaying)
        callTime = 0.0;
    wasPlaying = block.transport.playing;
}

void Chain::prepareStagesForBlock(const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    const auto fs = static_cast<float>(sampleRate);
    const auto& traits = *block.traits;
    speaker.setBlock(traits.speaker, block.speaker, fs);
    leveler.setBlock(block.leveler, fs);
    gate.setBlock(block.gate, traits.gate.pushToTalk, sampleRate);
    noise.setBlock(traits.noise, block.noise, block.alwaysNoise, block.transport.playing, sampleRate);
    converter.setBlock(traits.converter, block.quality, fs);
    frames.setBlock(*block.profile, block.quality, block.dropouts, sampleRate);
    codecPath.setDropouts(block.dropouts);
    room.setBlock(block.speaker, fs);
    echoes.setBlock(block.speaker);
}

// Bad input is cleaned in place once, so the dry pass reads it clean too; the line hears the mono
// sum.
void Chain::takeInput(float* left, float* right, float* line, int count) noexcept LINEBIRD_NONBLOCKING
{
    for (int i = 0; i < count; ++i)
    {
        const auto l = left[i] = finiteOrSilent(left[i]);
        const auto r = right != nullptr ? (right[i] = finiteOrSilent(right[i])) : l;
        line[i] = 0.5f * (boundedForLine(l) + boundedForLine(r));
    }
}

// The loops below run on local copies of the stages that are plain values (the generator, the
// envelopes, the filters), written back after the run: through `this`, any store to the line buffer
// might have changed their state, so every envelope, filter state and the generator's seed would go
// to memory and back on every sample. The stages that own buffers, where a copy would allocate,
// are used in place.

// The stages that follow the voice sample by sample and draw from the random generator, in their
// fixed order. The loop is chosen once per block for the line's kind of noise, so no sample asks.
template <NoiseKind kind> bool Chain::sendVoice(float* line, int count) noexcept LINEBIRD_NONBLOCKING
{
    auto draws = random;
    auto lev = leveler;
    auto gat = gate;
    auto noi = noise;
    bool anyOpen = false;
    for (int i = 0; i < count; ++i)
    {
        auto x = line[i];
        if constexpr (kind == NoiseKind::microphone)
            x = noi.addInputNoise(x, draws);
        x = lev.process(x);
        const auto gated = gat.process(x);
        if (gated.startsSquelch)
            noi.startSquelch();
        noi.followGate(gated.open);
        anyOpen = anyOpen || gated.open;

        auto y = x * gated.gain;
        y = noi.addSquelch(y, draws);
        if constexpr (kind == NoiseKind::wire || kind == NoiseKind::radio)
            y = noi.addAnalogueNoise(y, gated.open, draws);
        line[i] = y;
    }
    random = draws;
    leveler = lev;
    gate = gat;
    noise = noi;
    return anyOpen;
}

bool Chain::sendVoice(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING
{
    switch (kind)
    {
    case NoiseKind::none:
        return sendVoice<NoiseKind::none>(line, count);
    case NoiseKind::microphone:
        return sendVoice<NoiseKind::microphone>(line, count);
    case NoiseKind::wire:
        return sendVoice<NoiseKind::wire>(line, count);
    case NoiseKind::radio:
        return sendVoice<NoiseKind::radio>(line, count);
    }
    return false;
}

// The pass band and the converter draw nothing and feed nothing back, so they run as a loop of
// their own, where one sample's sections no longer wait behind the next sample's draws.
void Chain::sendThroughBand(float* line, int count) noexcept LINEBIRD_NONBLOCKING
{
    auto bandPass = band;
    if (converter.isActive())
    {
        auto conv = converter;
        for (int i = 0; i < count; ++i)
            line[i] = conv.process(bandPass.process(line[i]));
        converter = conv;
    }
    else
    {
        for (int i = 0; i < count; ++i)
            line[i] = bandPass.process(line[i]);
    }
    band = bandPass;
}

// Everything up to the far end's loudspeaker: the first codec, and the second one after it. The
// second draws nothing from the line's generator, so it takes the chunk whole.
bool Chain::sendChunk(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING
{
    const auto anyOpen = codecPath.isActive() ? sendRunThroughCodec(line, count, kind)
                                              : sendRunThroughFrames(line, count, kind);
    if (bridgePath.isActive())
        bridgePath.processRun(line, count);
    return anyOpen;
}

// A frame's draws fall between those of the sample that completes the frame and those of the next,
// so the chunk goes through in runs that end where a frame does.
bool Chain::sendRunThroughFrames(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING
{
    bool anyOpen = false;
    for (int done = 0; done < count;)
    {
        const auto run = std::min(count - done, frames.samplesUntilFrame());
        anyOpen = sendVoice(line + done, run, kind) || anyOpen;
        sendThroughBand(line + done, run);
        frames.processRun(line + done, run, random, readOuts.lineStatus);
        done += run;
    }
    return anyOpen;
}

// With a real codec the codec path carries the voice and its link decides the packets' fates; the
// frames only keep their draws in step. The status shown is the packet's heard now at the output,
// which left the path as long before as the second codec delays it.
bool Chain::sendRunThroughCodec(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING
{
    bool anyOpen = false;
    for (int done = 0; done < count;)
    {
        const auto run = std::min(count - done, frames.samplesUntilFrame());
        anyOpen = sendVoice(line + done, run, kind) || anyOpen;
        sendThroughBand(line + done, run);
        codecPath.processRun(line + done, run);
        frames.countRun(run, random);
        done += run;
    }
    readOuts.lineStatus.store(codecPath.heardStatus(bridgePath.latency()));
    return anyOpen;
}

// The far end: loudspeaker, room, post filters and echoes. Nothing here draws or feeds back into
// the sending side, so it runs as passes over each chunk, where consecutive samples' saturation
// curves no longer wait on each other and the room's reflections are read several at a time.
// Returns the chunk's peak.
template <bool withRoom, bool withEchoes>
float Chain::receiveChunk(float* line, int count, float outputGain) noexcept LINEBIRD_NONBLOCKING
{
    auto cone = speaker;
    for (int i = 0; i < count; ++i)
        line[i] = cone.process(line[i]);
    speaker = cone;
    if constexpr (withRoom)
        room.processRun(line, count);

    auto trim = post;
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        auto y = trim.process(line[i]);
        if constexpr (withEchoes)
            y = echoes.process(y);
        y *= outputGain;
        peak = std::max(peak, std::abs(y));
        line[i] = y;
    }
    post = trim;
    return peak;
}

float Chain::receiveChunk(float* line, int count, const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    const auto& t = *block.traits;
    if (t.hasRoom)
        return t.hasEchoes ? receiveChunk<true, true>(line, count, block.outputGain)
                           : receiveChunk<true, false>(line, count, block.outputGain);
    return t.hasEchoes ? receiveChunk<false, true>(line, count, block.outputGain)
                       : receiveChunk<false, false>(line, count, block.outputGain);
}

// The dry input, delayed by the line's latency, mixed with the far end's voice or, bypassed, alone.
void Chain::mixOut(float* left, float* right, const float* wet, int count,
                   const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    dry.processRun(left, right, count);
    if (block.bypassOn)
        return;
    const auto dryGain = 1.0f - block.mix;
    for (int i = 0; i < count; ++i)
        left[i] = left[i] * dryGain + wet[i] * block.mix;
    if (right != nullptr)
        for (int i = 0; i < count; ++i)
            right[i] = right[i] * dryGain + wet[i] * block.mix;
}

void Chain::process(float* left, float* right, int samples, const LineSettings& settings, bool bypassed,
                    Transport transport) noexcept LINEBIRD_NONBLOCKING
{
    LINEBIRD_UNCHECKED_CALL(juce::ScopedNoDenormals noDenormals;)
    if (samples == 0)
        return;

    const auto index = profileIndexOf(settings);
    if (index != currentProfile)
        setupFilters(index);
    const auto block = takeSnapshot(index, settings, bypassed, transport);
    followTransport(block);
    prepareStagesForBlock(block);
    selectCodec(settings, block.quality);

    bool anyOpen = false;
    for (int start = 0; start < samples; start += kChunk)
    {
        const auto count = std::min(samples - start, kChunk);
        auto* chunkLeft = left + start;
        auto* chunkRight = right != nullptr ? right + start : nullptr;
        takeInput(chunkLeft, chunkRight, chunk.data(), count);
        anyOpen = sendChunk(chunk.data(), count, block.traits->noise.kind) || anyOpen;
        peakHold.addChunk(receiveChunk(chunk.data(), count, block), count);
        mixOut(chunkLeft, chunkRight, chunk.data(), count, block);
    }

    publishReadOuts(block, anyOpen, samples);
}

void Chain::publishReadOuts(const BlockSettings& block, bool anyOpen,
                            int samples) noexcept LINEBIRD_NONBLOCKING
{
    const auto heldDb = peakHold.endBlock();
    readOuts.outputLevelDb.store(block.bypassOn ? PeakHold::kFloorDb : heldDb);

    // With a transport the call runs while the host plays; without one, while a voice passes.
    const auto calling = block.transport.known ? block.transport.playing : anyOpen;
    if (!block.bypassOn && calling)
        callTime += static_cast<double>(samples) / sampleRate;
    readOuts.callSeconds.store(callTime);
    readOuts.bufferDelayMs.store(
        codecPath.isBuffering() ? static_cast<float>(1000.0 * codecPath.bufferDelay() / sampleRate) : -1.0f);
}
} // namespace linebird

#include "plugin/Processor.h"

#include <algorithm>
#include <cmath>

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

// The VST3 and LV2 wrappers hand over a position even when the host sent no transport at all;
// one that neither plays nor knows a tempo, a beat position or a metre carries nothing.
bool carriesTransport(const juce::AudioPlayHead::PositionInfo& position) noexcept LINEBIRD_NONBLOCKING
{
    return position.getIsPlaying() || position.getBpm().hasValue() || position.getPpqPosition().hasValue() ||
           position.getTimeSignature().hasValue();
}
} // namespace

LinebirdProcessor::LinebirdProcessor(juce::int64 seed)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "VXLinebird", layout()), params(cacheParameters()),
      bypassParameter(apvts.getParameter("bypass")), random(seed)
{
    // Sized here too, so a host that processes before preparing hears silence, not a crash.
    frames.size(frameSize);
    echoes.prepare(sampleRate);
    dry.prepare(frameSize);
}

LinebirdProcessor::RawParameters LinebirdProcessor::cacheParameters()
{
    auto raw = [this](const char* id) -> CachedParameter
    {
        const auto* param = apvts.getParameter(id);
        return {apvts.getRawParameterValue(id), param->convertFrom0to1(param->getDefaultValue())};
    };
    return {raw("bypass"),  raw("type"),  raw("quality"),   raw("dropouts"), raw("gate"),  raw("leveler"),
            raw("speaker"), raw("noise"), raw("noisemode"), raw("mix"),      raw("output")};
}

bool LinebirdProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

// Every JUCE wrapper but the LV2 takes the parameter named here as the host's bypass switch, so a
// host's bypass and the BYPASS button become one control. JUCE 7's LV2 wrapper would instead write
// its enabled port into it before every block, overruling the button and notifying every listener
// from the audio thread; there the wrapper keeps its own port and calls processBlockBypassed.
juce::AudioProcessorParameter* LinebirdProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

int LinebirdProcessor::roundedProfileIndex() const noexcept LINEBIRD_NONBLOCKING
{
    return static_cast<int>(std::lrint(params.type.load()));
}

void LinebirdProcessor::setupFilters(int index) noexcept LINEBIRD_NONBLOCKING
{
    const auto& p = profile(index);
    const auto fs = static_cast<float>(sampleRate);
    band.setup(p, fs);
    converter.setupFilters(fs);
    post.setup(p, fs);
    currentProfile = index;
}

void LinebirdProcessor::prepareToPlay(double newSampleRate, int)
{
    sampleRate = newSampleRate;
    frameSize = sampleRate > 60000.0 ? 2048 : 1024;

    frames.prepare(frameSize);
    dry.prepare(frameSize);
    band.clear();
    speaker.clear();
    converter.clearFilters();
    post.clear();
    echoes.prepare(sampleRate);
    room.prepare(sampleRate);

    currentProfile = -1;
    setupFilters(roundedProfileIndex());

    leveler.reset();
    gate.reset();
    converter.reset();
    noise.reset();

    setLatencySamples(frameSize);
}

LinebirdProcessor::BlockSettings
LinebirdProcessor::takeSnapshot(int index, bool hostBypass) const noexcept LINEBIRD_NONBLOCKING
{
    const auto& p = profile(index);
    const auto& t = traits(index);
    const auto percent = [](const CachedParameter& param) { return param.load() / 100.0f; };
    const auto spk = std::min(1.0f, p.speakerBase + (1.0f - p.speakerBase) * percent(params.speaker));

    BlockSettings block{};
    block.profile = &p;
    block.traits = &t;
    block.bypassOn = hostBypass || params.bypass.load() > 0.5f;
    block.q = percent(params.quality);
    block.dr = percent(params.dropouts);
    block.lv = percent(params.leveler);
    block.g = std::clamp(percent(params.gate) * t.gate.range, 0.0f, 1.0f);
    block.spk = spk;
    block.nz = percent(params.noise);
    block.alwaysNoise = params.noisemode.load() > 0.5f;
    block.mx = percent(params.mix);
    block.outGain = juce::Decibels::decibelsToGain(params.output.load());
    block.hasTransport = false;
    block.playing = true;
    return block;
}

// A host that gives no position counts as playing, so the line stays alive in simple hosts.
void LinebirdProcessor::followTransport(BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    if (auto* head = getPlayHead())
    {
        if (const auto position = LINEBIRD_UNCHECKED_CALL(head->getPosition());
            position.hasValue() && carriesTransport(*position))
        {
            block.hasTransport = true;
            block.playing = position->getIsPlaying();
            if (block.playing && !wasPlaying)
                callTime = 0.0;
        }
    }
    wasPlaying = block.playing;
}

void LinebirdProcessor::prepareStagesForBlock(const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    const auto fs = static_cast<float>(sampleRate);
    speaker.setBlock(block.traits->speaker, block.spk, fs);
    leveler.setBlock(block.lv, fs);
    gate.setBlock(block.g, block.traits->gate.pushToTalk, fs, sampleRate);
    noise.setBlock(block.traits->noise, block.nz, block.alwaysNoise, block.playing, sampleRate);
    converter.setBlock(block.traits->converter, block.q, fs);
    frames.setBlock(*block.profile, block.q, block.dr, sampleRate);
    room.setBlock(block.spk, fs);
    echoes.setBlock(block.spk);
}

// Bad input is cleaned in place once, so the dry pass reads it clean too; the line hears the mono
// sum.
void LinebirdProcessor::takeInput(float* left, float* right, float* line,
                                  int count) noexcept LINEBIRD_NONBLOCKING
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
template <NoiseKind kind>
bool LinebirdProcessor::sendVoice(float* line, int count) noexcept LINEBIRD_NONBLOCKING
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

bool LinebirdProcessor::sendVoice(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING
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
void LinebirdProcessor::sendThroughBand(float* line, int count) noexcept LINEBIRD_NONBLOCKING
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

// Everything up to the far end's loudspeaker. A frame's draws fall between those of the sample that
// completes the frame and those of the next, so the chunk goes through in runs that end where a
// frame does.
bool LinebirdProcessor::sendChunk(float* line, int count, NoiseKind kind) noexcept LINEBIRD_NONBLOCKING
{
    bool anyOpen = false;
    for (int done = 0; done < count;)
    {
        const auto run = std::min(count - done, frames.samplesUntilFrame());
        anyOpen = sendVoice(line + done, run, kind) || anyOpen;
        sendThroughBand(line + done, run);
        frames.processRun(line + done, run, random, lineStatus);
        done += run;
    }
    return anyOpen;
}

// The far end: loudspeaker, room, post filters and echoes. Nothing here draws or feeds back into
// the sending side, so it runs as passes over each chunk, where consecutive samples' saturation
// curves no longer wait on each other and the room's reflections are read several at a time.
// Returns the chunk's peak.
template <bool withRoom, bool withEchoes>
float LinebirdProcessor::receiveChunk(float* line, int count, float outGain) noexcept LINEBIRD_NONBLOCKING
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
        y *= outGain;
        peak = std::max(peak, std::abs(y));
        line[i] = y;
    }
    post = trim;
    return peak;
}

float LinebirdProcessor::receiveChunk(float* line, int count,
                                      const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    const auto& t = *block.traits;
    if (t.hasRoom)
        return t.hasEchoes ? receiveChunk<true, true>(line, count, block.outGain)
                           : receiveChunk<true, false>(line, count, block.outGain);
    return t.hasEchoes ? receiveChunk<false, true>(line, count, block.outGain)
                       : receiveChunk<false, false>(line, count, block.outGain);
}

// The dry input, delayed by the line's latency, mixed with the far end's voice or, bypassed, alone.
void LinebirdProcessor::mixOut(float* left, float* right, const float* wet, int count,
                               const BlockSettings& block) noexcept LINEBIRD_NONBLOCKING
{
    dry.processRun(left, right, count);
    if (block.bypassOn)
        return;
    const auto dryGain = 1.0f - block.mx;
    for (int i = 0; i < count; ++i)
        left[i] = left[i] * dryGain + wet[i] * block.mx;
    if (right != nullptr)
        for (int i = 0; i < count; ++i)
            right[i] = right[i] * dryGain + wet[i] * block.mx;
}

void LinebirdProcessor::processBlock(juce::AudioBuffer<float>& buffer,
                                     juce::MidiBuffer&) noexcept LINEBIRD_NONBLOCKING
{
    process(buffer, false);
}

// A host's own bypass works like the bypass control: the line keeps running and the output is
// the dry input, still delayed by the reported latency so nothing jumps early.
void LinebirdProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer,
                                             juce::MidiBuffer&) noexcept LINEBIRD_NONBLOCKING
{
    process(buffer, true);
}

void LinebirdProcessor::process(juce::AudioBuffer<float>& buffer,
                                bool hostBypass) noexcept LINEBIRD_NONBLOCKING
{
    LINEBIRD_UNCHECKED_CALL(juce::ScopedNoDenormals noDenormals;)
    hostBypassed.store(hostBypass);

    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    for (int ch = 2; ch < channels; ++ch)
        std::fill_n(buffer.getWritePointer(ch), samples, 0.0f);
    if (channels == 0 || samples == 0)
        return;

    const auto index = roundedProfileIndex();
    if (index != currentProfile)
        setupFilters(index);
    auto block = takeSnapshot(index, hostBypass);
    followTransport(block);
    prepareStagesForBlock(block);

    auto* left = buffer.getWritePointer(0);
    auto* right = channels >= 2 ? buffer.getWritePointer(1) : nullptr;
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

void LinebirdProcessor::publishReadOuts(const BlockSettings& block, bool anyOpen,
                                        int samples) noexcept LINEBIRD_NONBLOCKING
{
    const auto heldDb = peakHold.endBlock();
    outputLevelDb.store(block.bypassOn ? PeakHold::kFloorDb : heldDb);

    // With a transport the call runs while the host plays; without one, while a voice passes.
    const auto calling = block.hasTransport ? block.playing : anyOpen;
    if (!block.bypassOn && calling)
        callTime += static_cast<double>(samples) / sampleRate;
    callSeconds.store(callTime);
}

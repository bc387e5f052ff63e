#include "plugin/Processor.h"

#include "line/state/StoredState.h"

#include <algorithm>

namespace linebird::plugin
{
namespace
{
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
      apvts(*this, nullptr, linebird::storedstate::kTreeType, layout()), chain(seed),
      params(cacheParameters()),
      bypassParameter(apvts.getParameter(linebird::declarationOf(linebird::Param::bypass).id))
{
    startTimerHz(kLatencyChecksPerSecond);
}

LinebirdProcessor::~LinebirdProcessor()
{
    stopTimer();
}

std::array<LinebirdProcessor::CachedParameter, linebird::kParameterCount> LinebirdProcessor::cacheParameters()
{
    std::array<CachedParameter, linebird::kParameterCount> cached{};
    for (const auto& declaration : linebird::parameters())
    {
        const auto* param = apvts.getParameter(declaration.id);
        cached[static_cast<size_t>(declaration.param)] = {apvts.getRawParameterValue(declaration.id),
                                                          param->convertFrom0to1(param->getDefaultValue())};
    }
    return cached;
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

linebird::LineSettings LinebirdProcessor::settingsForBlock() const noexcept LINEBIRD_NONBLOCKING
{
    linebird::LineSettings settings{};
    for (size_t i = 0; i < params.size(); ++i)
        settings.values[i] = params[i].load();
    return settings;
}

// The frame engine itself lags N - 1 samples, but the pass band, the loudspeaker and the post
// filters around it delay the voice further: across the voice band their group delay puts the far
// end's voice 5 to 30 samples after N at 48 kHz. So the host hears of the whole frame, N, the nearer
// figure, and the dry path and the renderers' alignment use the same N. A real codec's path has a
// latency of its own.
void LinebirdProcessor::prepareToPlay(double newSampleRate, int)
{
    {
        const std::scoped_lock lock(preparing);
        chain.prepare(newSampleRate, settingsForBlock());
    }
    prepared = true;
    setLatencySamples(chain.latency());
    if (!chain.realCodecsReady())
        realCodecMaker.startThread();
}

bool LinebirdProcessor::makeRealCodecsIfAsked()
{
    const std::scoped_lock lock(preparing);
    if (!chain.awaitsRealCodecs(settingsForBlock()))
        return chain.realCodecsReady();
    // Should the module be missing, the modelled codec goes on playing, as a host expects of a
    // plug-in that cannot do all it was asked.
    chain.prepareRealCodecs();
    return true;
}

void LinebirdProcessor::RealCodecMaker::run()
{
    while (!threadShouldExit() && !processor.makeRealCodecsIfAsked())
        wait(1000 / kLooksPerSecond);
}

// A change of codec changes the latency. Telling the host means calling into it, which may lock
// and allocate, so it is done from the message thread, which looks a few times a second.
void LinebirdProcessor::timerCallback()
{
    if (!prepared)
        return;
    const auto latency = chain.latencyFor(settingsForBlock());
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

linebird::Transport LinebirdProcessor::transport() noexcept LINEBIRD_NONBLOCKING
{
    if (auto* head = getPlayHead())
        if (const auto position = LINEBIRD_UNCHECKED_CALL(head->getPosition());
            position.hasValue() && carriesTransport(*position))
            return {true, position->getIsPlaying()};
    return {};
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
    hostBypassed.store(hostBypass);

    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    for (int ch = 2; ch < channels; ++ch)
        std::fill_n(buffer.getWritePointer(ch), samples, 0.0f);
    if (channels == 0 || samples == 0)
        return;

    auto* right = channels >= 2 ? buffer.getWritePointer(1) : nullptr;
    chain.process(buffer.getWritePointer(0), right, samples, settingsForBlock(), hostBypass, transport());
}
} // namespace linebird::plugin

#pragma once

#include "line/LineProfile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace linebird::plugin
{
class LinebirdProcessor;

// The animated phone and pass-band chart above the product editor. Every paint reads the processor
// afresh, but for the playout buffer's delay, which the timer takes in at a readable pace.
class PhoneScreen : public juce::Component, public juce::Timer
{
public:
    explicit PhoneScreen(LinebirdProcessor& processor);
    ~PhoneScreen() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    static juce::String timerText(bool bypassed, double seconds);
    static juce::String statusText(bool bypassed, int status);
    // The real codec and its rate, "GSM 13k", under the line's name; on a call that crosses to a
    // second codec both, as a call screen shows them, "AMR-NB 12.2k > G.711 64k", or without the
    // rates, "AMR-NB > G.711", where that is too wide. Empty for the modelled codec alone.
    static juce::String codecText(int codec, int bridge, float quality, bool withRates = true);
    // The far end's playout buffer and its delay in whole milliseconds, "BUFFER 80 ms"; empty for a
    // delay below 0, a line with no buffer.
    static juce::String bufferText(int delayMs);
    static float passBandTop(const linebird::LineProfile& profile, double sampleRate);
    static juce::String bandLabel(const linebird::LineProfile& profile, double sampleRate);

private:
    void takeInBufferDelay();

    LinebirdProcessor& processor;
    int shownBufferMs = -1;
    int ticksSinceBufferRead = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PhoneScreen)
};
} // namespace linebird::plugin

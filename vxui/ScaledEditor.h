#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vx
{
// The window-size file shared by every window of every product of the maker, so that a size chosen
// once holds for every window opened afterwards.
juce::File uiScaleFile();

// What the host receives: the wrapped editor drawn at 100 %, 85 % or 75 % below a 26-pixel strip
// whose one button steps the size. The wrapped editor keeps its own unscaled size and coordinates;
// only its transform changes, so its drawing and its mouse input scale together.
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    ScaledEditor(juce::AudioProcessor& processorToEdit, juce::AudioProcessorEditor* contentToOwn);
    ~ScaledEditor() override;

    void apply();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;

private:
    void stepSize();

    // Declared first so that the wrapped editor is destroyed last, after the strip around it.
    std::unique_ptr<juce::AudioProcessorEditor> content;
    juce::TextButton sizeButton;
    float scale = 1.0f;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScaledEditor)
};
} // namespace vx

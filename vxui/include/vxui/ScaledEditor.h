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
// only the transform of the component holding it changes, so its drawing and its mouse input scale
// together.
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    ScaledEditor(juce::AudioProcessor& processorToEdit, juce::AudioProcessorEditor* contentToOwn);
    ~ScaledEditor() override;

    void apply();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    // Carries the wrapped editor and the scaling transform. JUCE expects an editor's own transform to be
    // the host's scale and nothing else, so the wrapped editor is never transformed itself; when it
    // moves or resizes itself, the window is laid out again.
    class Holder : public juce::Component
    {
    public:
        explicit Holder(ScaledEditor& owner);
        void childBoundsChanged(juce::Component* child) override;

    private:
        ScaledEditor& owner;
    };

    void stepSize();

    // Declared first so that the wrapped editor is destroyed last, after the strip around it.
    std::unique_ptr<juce::AudioProcessorEditor> content;
    Holder holder{*this};
    juce::TextButton sizeButton;
    float scale = 1.0f;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScaledEditor)
};
} // namespace vx

#pragma once

#include "vxui/GridMetrics.h"
#include "vxui/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vx
{
struct ControlEntry;
class GridCursor;

// Everything an editor shows besides its parameter tree, given once when it is made.
struct EditorOptions
{
    juce::String title;
    // One short string per control, in the language set out beside its parser, in ControlEntry.h.
    juce::StringArray controls;

    struct Meter
    {
        juce::String caption;
        std::function<float()> level; // 0 to fullScale; without one the bar stays empty
        float fullScale = 0.0f;
        // The read-out above the bar, from the level the bar draws; without one, the caption.
        std::function<juce::String(float level)> text;
        bool upward = false; // filling from the bottom instead of from the top
    } meter;

    // Drawn in the left column; without one the column stays empty.
    juce::Image logo;
    // Width added to the named controls' combo boxes, in pixels.
    std::vector<std::pair<juce::String, int>> comboWidths;

    // A small switch riding on a control, for a parameter of its own.
    struct MiniToggle
    {
        juce::String control, parameter, text;
    };
    std::vector<MiniToggle> miniToggles;

    // Whether the host's own bypass has the plug-in bypassed, which no parameter reports: the power
    // button lights for it too.
    std::function<bool()> hostBypassed;
};

// A plug-in editor built from a list of short strings, one per control. Each string names a
// parameter of the tree and, through a prefix or suffix character, the kind of control; the
// strings' language is set out beside its parser, in ControlEntry.h.
class Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    struct Control
    {
        int x = 0;
        int y = 0;
        int height = kCellHeight;
        juce::String id;
        bool dormant = false;
        bool grouped = false;
        juce::RangedAudioParameter* toggleParam = nullptr;
        juce::Label label;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::ComboBox> combo;
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        bool hasToggle = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
    };

    struct MiniRef
    {
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        Control* control = nullptr;
    };

    struct Section
    {
        juce::String title;
        int y = 0;
    };

    Editor(juce::AudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& parameterTree,
           EditorOptions options);
    ~Editor() override;

    // Installs the decorative neon painter behind the controls.
    void showNeonBackdrop();
    void addMiniToggle(const juce::String& controlId, const juce::String& paramId, const juce::String& text);
    // Lights the power button also while the host's own bypass has the plug-in bypassed, which no
    // parameter reports; the editor asks at once and then on every tick of its timer.
    void followHostBypass(std::function<bool()> isHostBypassed);
    void placeRings();

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    std::function<void(juce::Graphics&, juce::Rectangle<int>)> backdrop;
    juce::Image backdropCache;
    Look look;
    juce::AudioProcessorValueTreeState& state;
    juce::OwnedArray<Control> controls;
    std::vector<MiniRef> minis;
    std::unique_ptr<juce::TextButton> powerButton;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    juce::Image logo;
    int lastLatencySamples = -1;
    juce::String title;
    juce::String meterLabel;
    std::function<float()> meterValue;
    std::function<juce::String(float)> meterText;
    float meterMax = 0.0f;
    float meterLevel = 0.0f;
    juce::Rectangle<int> meterBar;
    bool meterUpward = false;
    std::vector<std::pair<juce::String, int>> comboWidths;
    int columns = 4;
    std::vector<Section> sections;
    std::vector<std::pair<int, int>> groups;
    bool groupOpen = false;

private:
    void timerCallback() override;

    void readEntry(const ControlEntry& spec, GridCursor& grid);
    void addSection(const juce::String& sectionTitle, GridCursor& grid);
    void addParameterControl(const ControlEntry& spec, GridCursor& grid);
    Control& placeControl(const ControlEntry& spec, GridCursor& grid);
    void addPowerButton(const juce::String& paramId);
    void showPowerState(bool parameterOn);
    void refreshPowerButton();
    void addActionButton(const ControlEntry& spec, GridCursor& grid);
    void updateMeterLevel();

    juce::RangedAudioParameter* powerParam = nullptr;
    std::function<bool()> hostBypassed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};
} // namespace vx

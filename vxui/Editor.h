#pragma once

#include "vxui/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vx
{
// A plug-in editor built from a list of short strings, one per control. Each string names a
// parameter of the tree and, through a prefix or suffix character, the kind of control:
//   "#Title"   section header          "!id"   power button in the header
//   "_"        empty cell               "*Caption:id1,id2"  button resetting the ids to defaults
//   "=id"      combo box for a choice   "~id"   inverted two-choice button, or three-choice cycle
//   "|id"      tall cell, fader         "?id"   dormant knob, woken by the first press
//   "id>tid"   knob with an override toggle bound to tid
//   "[id" ... "id]"  a framed group of controls
// Anything else is a knob, a choice button (two choices) or a combo box (other choice counts).
class Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    struct Control
    {
        int x = 0;
        int y = 0;
        int height = 122;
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
           juce::StringArray entries, juce::String titleText, juce::String meterCaption,
           std::function<float()> meterSource, float meterFullScale,
           std::function<juce::String()> meterTextSource, int, int);
    ~Editor() override;

    // Installs the decorative neon painter behind the controls. The flag is not used: the picture
    // is the same either way.
    void setNeonBackdrop(bool);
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
    // Drawn in the left column; the product gives its own, and without one the column stays empty.
    juce::Image logo;
    int lastLatencySamples = -1;
    juce::String title;
    juce::String meterLabel;
    std::function<float()> meterValue;
    std::function<juce::String()> meterText;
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
    // Where the next grid cell goes while the list is read, in layout units.
    struct GridCursor
    {
        int column = 0;
        int top = 0;
        int rowHeight = 126;
    };

    // A parameter control string taken apart: "[", one prefix character, ID, ">" toggle ID, "]".
    struct ParsedEntry
    {
        bool opensGroup = false;
        bool closesGroup = false;
        juce::juce_wchar prefix = 0;
        juce::String id;
        juce::String toggleId;
    };

    void timerCallback() override;

    static int countGridColumns(const juce::StringArray& entries);
    void readEntry(const juce::String& entry, GridCursor& grid);
    void addSection(const juce::String& sectionTitle, GridCursor& grid);
    void addParameterControl(const juce::String& entry, GridCursor& grid);
    static ParsedEntry parseParameterEntry(juce::String entry);
    Control& placeControl(const ParsedEntry& parsed, GridCursor& grid);
    void addCaption(Control& control, juce::RangedAudioParameter& param);
    void addBoundControl(Control& control, juce::RangedAudioParameter& param, const ParsedEntry& parsed);
    void advance(GridCursor& grid) const;
    int contentHeight(const GridCursor& grid) const;
    void sizeToContent(const GridCursor& grid);

    void addChoiceBox(Control& control, juce::AudioParameterChoice& param);
    void addChoiceButton(Control& control, juce::AudioParameterChoice& param, bool inverted);
    void addCycleButton(Control& control, juce::AudioParameterChoice& param);
    void addKnob(Control& control, bool tall, bool withTextBox);
    void makeDormant(Control& control);
    void addOverrideToggle(Control& control, juce::RangedAudioParameter& toggle);
    void addPowerButton(const juce::String& paramId);
    void showPowerState(bool parameterOn);
    void refreshPowerButton();
    void addActionButton(const juce::String& entry, GridCursor& grid);

    void layOutControl(Control& control, int left, int top);
    void layOutCombo(Control& control, int x0, int m, int h);

    void paintHeader(juce::Graphics& g);
    void paintSections(juce::Graphics& g);
    void paintGroups(juce::Graphics& g);
    bool isKnobWithSwitches(int first, int last) const;
    void paintMeter(juce::Graphics& g);
    void updateMeterLevel();

    juce::RangedAudioParameter* powerParam = nullptr;
    std::function<bool()> hostBypassed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};
} // namespace vx

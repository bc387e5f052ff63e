#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{
// Dark rounded buttons, flat combo boxes and arc-ringed knobs in the shared palette. A button
// opts into the flat style or the power symbol by carrying flatKey or powerKey in its
// properties; only the key's presence counts.
class Look : public juce::LookAndFeel_V4
{
public:
    static inline const juce::Identifier flatKey{"vxFlat"};
    static inline const juce::Identifier powerKey{"vxPower"};

    Look();
    ~Look() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
} // namespace vx

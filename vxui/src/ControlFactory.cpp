/*
 * Builds the JUCE widgets for parsed entries and ties them to their parameters. For a parameter,
 * addBoundControl picks the widget: a choice becomes a combo box, a two-state button or a cycling
 * button, and anything else a knob or fader, with an override button if the entry names a toggle.
 * Widgets and attachments are stored in the control passed in. Their callbacks hold plain
 * references to each other and to the parameter, so these must not be replaced one at a time while
 * the editor is in use.
 */
#include "vxui/ControlFactory.h"

#include "vxui/GridMetrics.h"
#include "vxui/JuceCompat.h"
#include "vxui/Palette.h"

#include <cmath>

namespace vx
{
namespace
{
const juce::Colour kOrange{0xffff9f43};
const juce::Colour kFaderBackground{0xff3a3f4d};
const juce::Colour kOffToggleColour{0xff3a4050};

std::unique_ptr<juce::ParameterAttachment> bindToggleState(juce::RangedAudioParameter& param,
                                                           juce::Button& button)
{
    return std::make_unique<juce::ParameterAttachment>(
        param, [&button](float v) { button.setToggleState(v > 0.5f, juce::dontSendNotification); }, nullptr);
}

// A value typed into a knob's box counts only if it reads as a finite number: JUCE reads "nan" and
// "inf" as numbers, "1e999" as infinity and "abc" as 0, and each would jump the parameter somewhere
// nobody asked for.
bool readsAsFiniteNumber(const juce::String& text)
{
    // The digit test is what refuses "-inf", which gets past the first-character test by its sign.
    // " 4.5 dB" passes, as only its start has to be a number.
    const auto trimmed = text.trimStart();
    return trimmed.isNotEmpty() && juce::String("+-.0123456789").containsChar(trimmed[0]) &&
           trimmed.containsAnyOf("0123456789") && std::isfinite(trimmed.getDoubleValue());
}

// Text that is no finite number leaves the knob where it is, and the box shows its value again.
void keepValueOnBadText(juce::Slider& slider)
{
    // The old function is copied into the new one before being replaced, so it has to be set
    // already when this runs.
    slider.valueFromTextFunction = [&slider, parse = slider.valueFromTextFunction](const juce::String& text)
    {
        const auto value = readsAsFiniteNumber(text) ? parse(text) : slider.getValue();
        return std::isfinite(value) ? value : slider.getValue();
    };
}

void addChoiceBox(Editor& editor, Editor::Control& control, juce::AudioParameterChoice& param)
{
    control.combo = std::make_unique<juce::ComboBox>();
    // IDs start at 1 because a combo box keeps 0 for no selection. The items go in before the
    // attachment is made, which selects the current one at once.
    control.combo->addItemList(param.getAllValueStrings(), 1);
    editor.addAndMakeVisible(*control.combo);
    control.comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        editor.state, control.id, *control.combo);
}

void addChoiceButton(Editor& editor, Editor::Control& control, juce::AudioParameterChoice& param,
                     bool inverted)
{
    control.button = std::make_unique<juce::TextButton>();
    auto& button = *control.button;
    editor.addAndMakeVisible(button);

    const auto names = param.choices;
    control.attachment = std::make_unique<juce::ParameterAttachment>(
        param,
        [&button, names, inverted](float v)
        {
            // The value is the choice's index, 0 or 1. The caption names the current choice either
            // way; inversion affects only the lamp, so with it index 0 is lit and index 1 dark.
            const bool second = v > 0.5f;
            button.setButtonText(names[second ? 1 : 0]);
            button.setToggleState(second != inverted, juce::dontSendNotification);
        },
        nullptr);
    button.onClick = flipOnClick(param, *control.attachment);
    // The attachment calls back only on a change, so without this the button would stay blank
    // until the first one.
    control.attachment->sendInitialUpdate();
}

void addCycleButton(Editor& editor, Editor::Control& control, juce::AudioParameterChoice& param)
{
    control.button = std::make_unique<juce::TextButton>();
    auto& button = *control.button;
    editor.addAndMakeVisible(button);

    const auto names = param.choices;
    const bool hasOff = names.contains("Off");
    control.attachment = std::make_unique<juce::ParameterAttachment>(
        param,
        [&button, names, hasOff](float v)
        {
            const int index = juce::jlimit(0, 2, juce::roundToInt(v));
            const auto text = names[index];
            // Only a list with an "Off" turns orange, at index 2; without one the button stays lit
            // in cyan whichever setting is chosen.
            button.setColour(juce::TextButton::buttonOnColourId, index == 2 && hasOff ? kOrange : kCyan);
            button.setButtonText(text);
            button.setToggleState(text != "Off", juce::dontSendNotification);
            button.repaint();
        },
        nullptr);

    // With an "Off" choice at index 1 or 2 the button steps through the two live settings before
    // coming back to Off: 0 -> 2 -> 1 -> 0.
    button.onClick =
        [&ranged = static_cast<juce::RangedAudioParameter&>(param), hasOff, &attachment = *control.attachment]
    {
        static constexpr float nextOff[] = {2.0f, 0.0f, 1.0f};
        static constexpr float nextSeq[] = {1.0f, 2.0f, 0.0f};
        // getValue is normalised, so the middle of three choices reads 0.5. Converting it back
        // gives index 1, which is also the scale setValueAsCompleteGesture takes.
        const int index = juce::jlimit(0, 2, juce::roundToInt(ranged.convertFrom0to1(ranged.getValue())));
        attachment.setValueAsCompleteGesture(hasOff ? nextOff[index] : nextSeq[index]);
    };
    control.attachment->sendInitialUpdate();
}

void addKnob(Editor& editor, Editor::Control& control, bool tall, bool withTextBox)
{
    const auto style = tall ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag;
    control.slider = std::make_unique<juce::Slider>(style, juce::Slider::NoTextBox);
    auto& slider = *control.slider;
    if (tall)
    {
        slider.setColour(juce::Slider::trackColourId, kCyan);
        slider.setColour(juce::Slider::backgroundColourId, kFaderBackground);
        slider.setColour(juce::Slider::thumbColourId, kCream);
    }
    // The value box takes its colours from the look when it is made, so it is made only once the
    // knob sits in the editor: one made before would keep the framework's white on grey.
    editor.addAndMakeVisible(slider);
    slider.setTextBoxStyle(withTextBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, false,
                           kTextBoxWidth, kTextBoxHeight);
    control.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        editor.state, control.id, slider);
    // Has to follow the attachment, which installs the parameter's own text conversion; done
    // earlier, the check would be overwritten.
    keepValueOnBadText(slider);
}

void makeDormant(Editor::Control& control)
{
    // Dormancy is a matter of the window alone: the parameter keeps its value. The knob lets
    // presses through to the editor, whose mouseDown wakes it. There has to be a slider, so this
    // runs after addKnob.
    control.dormant = true;
    control.slider->setAlpha(0.38f);
    control.label.setAlpha(0.55f);
    control.slider->setInterceptsMouseClicks(false, false);
}

void addOverrideToggle(Editor& editor, Editor::Control& control, juce::RangedAudioParameter& toggle)
{
    control.button = std::make_unique<juce::TextButton>();
    auto& button = *control.button;
    button.setColour(juce::TextButton::buttonOnColourId, kBlue);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    control.hasToggle = true;
    editor.addAndMakeVisible(button);

    juce::String onText = "BYPASS";
    // A toggle with named choices lends its second name, so Auto and Link would give LINK; a plain
    // on/off parameter keeps BYPASS.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&toggle);
        choice && choice->choices.size() > 1)
        onText = choice->choices[1].toUpperCase();
    if (onText == "OFF")
    {
        button.setColour(juce::TextButton::buttonOnColourId, kOffToggleColour);
        button.setColour(juce::TextButton::textColourOnId, kCream.withAlpha(static_cast<juce::uint8>(0xcc)));
    }

    control.toggleParam = &toggle;
    auto& slider = *control.slider;
    // While the override is on the knob is greyed and click-through, so a press on it reaches the
    // editor, which switches the override off.
    auto refresh = [&slider, &button, &toggle, onText]
    {
        const bool on = toggle.getValue() > 0.5f;
        slider.setInterceptsMouseClicks(!on, !on);
        // While the override is off the button doubles as the knob's read-out, since a knob with a
        // toggle is made without a value box.
        button.setButtonText(on ? onText : slider.getTextFromValue(slider.getValue()));
        button.setToggleState(on, juce::dontSendNotification);
        slider.setAlpha(on ? 0.35f : 1.0f);
    };
    control.attachment = std::make_unique<juce::ParameterAttachment>(
        toggle, [refresh](float) { refresh(); }, nullptr);
    button.onClick = flipOnClick(toggle, *control.attachment);
    // The knob needs the same refresh as the toggle, or the number on the button would go stale
    // while it turns.
    slider.onValueChange = refresh;
    refresh();
}

void addChoiceControl(Editor& editor, Editor::Control& control, juce::AudioParameterChoice& choice,
                      ControlEntry::Prefix prefix)
{
    const int count = choice.choices.size();
    // Two choices give a button, three with "~" a cycling one, and other counts a combo box, which
    // "=" forces whatever the count. With two choices "~" inverts the lamp instead.
    const bool cycles = count == 3 && prefix == ControlEntry::Prefix::invertOrCycle;
    if (prefix == ControlEntry::Prefix::choiceBox || (count != 2 && !cycles))
        addChoiceBox(editor, control, choice);
    else if (count == 2)
        addChoiceButton(editor, control, choice, prefix == ControlEntry::Prefix::invertOrCycle);
    else
        addCycleButton(editor, control, choice);
}
} // namespace

// Decides by the parameter rather than by the lamp, so inverted buttons flip correctly too. The
// test reads the normalised value while the gesture takes a plain one, and the two agree only for
// a range of 0 to 1. Both references must stay valid as long as the button can be clicked.
std::function<void()> flipOnClick(juce::RangedAudioParameter& param, juce::ParameterAttachment& attachment)
{
    return [&param, &attachment]
    { attachment.setValueAsCompleteGesture(param.getValue() > 0.5f ? 0.0f : 1.0f); };
}

void addCaption(Editor& editor, Editor::Control& control, juce::RangedAudioParameter& param)
{
    control.label.setText(param.getName(64), juce::dontSendNotification);
    control.label.setJustificationType(juce::Justification::centred);
    control.label.setFont(fontOfHeight(13.0f));
    editor.addAndMakeVisible(control.label);
}

void addBoundControl(Editor& editor, Editor::Control& control, juce::RangedAudioParameter& param,
                     const ControlEntry& spec)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&param))
    {
        addChoiceControl(editor, control, *choice, spec.prefix);
        return;
    }

    auto* toggle = spec.toggleId.isEmpty() ? nullptr : editor.state.getParameter(spec.toggleId);
    // A misspelt toggle ID stops a debug build here; otherwise the entry falls back to an ordinary
    // knob with its value box.
    jassert(spec.toggleId.isEmpty() || toggle != nullptr);
    addKnob(editor, control, spec.prefix == ControlEntry::Prefix::tall, toggle == nullptr);
    if (spec.prefix == ControlEntry::Prefix::dormant)
        makeDormant(control);
    if (toggle != nullptr)
        addOverrideToggle(editor, control, *toggle);
}

std::unique_ptr<juce::TextButton> makePowerButton()
{
    auto button = std::make_unique<juce::TextButton>("BYPASS");
    button->getProperties().set(Look::flatKey, true);
    button->getProperties().set(Look::powerKey, true);
    button->setColour(juce::TextButton::buttonOnColourId, kBlue);
    button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    return button;
}

std::unique_ptr<juce::TextButton> makeActionButton(const ControlEntry& spec,
                                                   juce::AudioProcessorValueTreeState& state)
{
    auto button = std::make_unique<juce::TextButton>(spec.caption);
    button->onClick = [&state, ids = spec.resetIds]
    {
        for (const auto& id : ids)
        {
            if (auto* param = state.getParameter(id))
            {
                // Unknown IDs have been skipped by now. The default is already normalised, as the
                // setter expects, and the gesture around it lets the host record each reset as one
                // edit.
                param->beginChangeGesture();
                param->setValueNotifyingHost(param->getDefaultValue());
                param->endChangeGesture();
            }
        }
    };
    return button;
}

Editor::MiniRef makeMiniToggle(juce::RangedAudioParameter& param, const juce::String& text,
                               Editor::Control& owner)
{
    auto button = std::make_unique<juce::TextButton>(text);
    button->setColour(juce::TextButton::buttonOnColourId, kOrange);
    button->setColour(juce::TextButton::textColourOnId, kBg);
    button->setColour(juce::TextButton::textColourOffId, kCream.withAlpha(static_cast<juce::uint8>(0x99)));
    auto attachment = bindToggleState(param, *button);
    button->onClick = flipOnClick(param, *attachment);
    attachment->sendInitialUpdate();
    // Moving the pointers leaves button and attachment at their addresses, so the references
    // inside the callbacks hold. The owner is only pointed at and must outlive the toggle.
    return {std::move(button), std::move(attachment), &owner};
}
} // namespace vx

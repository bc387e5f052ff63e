#pragma once

#include "vxui/ControlEntry.h"
#include "vxui/Editor.h"

#include <functional>
#include <memory>

namespace vx
{
// Two-state buttons flip their parameter as one complete gesture so the host records one event.
std::function<void()> flipOnClick(juce::RangedAudioParameter& param, juce::ParameterAttachment& attachment);

// The parameter's name above its control.
void addCaption(Editor& editor, Editor::Control& control, juce::RangedAudioParameter& param);

// Adds the control that the parameter's type and the string's prefix ask for, bound to the
// parameter: a combo box, a choice button or a cycle button for a choice, else a knob, which the
// prefix may make a fader or dormant and a toggle ID gives an override toggle.
void addBoundControl(Editor& editor, Editor::Control& control, juce::RangedAudioParameter& param,
                     const ControlEntry& spec);

// A flat button with the power symbol, lit while the editor shows the plug-in bypassed.
std::unique_ptr<juce::TextButton> makePowerButton();

// A button that returns each of the parameters it names to its default, as its own gesture.
std::unique_ptr<juce::TextButton> makeActionButton(const ControlEntry& spec,
                                                   juce::AudioProcessorValueTreeState& state);

// A small orange toggle bound to the parameter, to sit beside the owner's caption.
Editor::MiniRef makeMiniToggle(juce::RangedAudioParameter& param, const juce::String& text,
                               Editor::Control& owner);
} // namespace vx

#pragma once

// Driving an editor as a user does, and reading back what it shows.

#include "helpers/Parameters.h"
#include "vxui/Editor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing
{
// A click goes through the button's own message, as a mouse click would.
inline void click(juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

inline vx::Editor::Control* find(vx::Editor& editor, const juce::String& id)
{
    for (auto* control : editor.controls)
        if (control->id == id)
            return control;
    return nullptr;
}

// The first component of the type inside `parent`, at any depth.
template <typename Child> Child* childOfType(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Child*>(child))
            return found;
        if (auto* found = childOfType<Child>(*child))
            return found;
    }
    return nullptr;
}

// The component with its children, painted into a transparent image of its size.
inline juce::Image paintedImage(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace testing

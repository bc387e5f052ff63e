#pragma once

#include <juce_graphics/juce_graphics.h>

namespace linebird::plugin
{
// The plug-in's panel of controls, as vx::Editor reads them: the power button, the line type, then
// the knobs in the order of the grid.
juce::StringArray panelControls();

// The maker's logo, compiled into the product.
juce::Image makerLogo();
} // namespace linebird::plugin

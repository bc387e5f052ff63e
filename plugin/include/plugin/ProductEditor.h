#pragma once

#include <juce_graphics/juce_graphics.h>

namespace linebird::plugin
{
// The plug-in's panel of controls, as vx::Editor reads them: every parameter in host order, bypass as
// the power button, the line type and both codecs as lists, every other as a knob, except the noise
// mode, which rides on the noise knob as its mini toggle, and DTX and FEC, which ride on the codec's.
juce::StringArray panelControls();

// The maker's logo, compiled into the product.
juce::Image makerLogo();
} // namespace linebird::plugin

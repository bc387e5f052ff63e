#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vx
{
// The editor's optional backdrop: glows in the corners, two ribbons of wavy lines and a dark halo
// behind the logo so that it stays legible. The picture is static, so it is rendered once at double
// resolution into the cache and then only drawn from the image, which keeps the meter's frequent
// repaints cheap; the cache is rendered again whenever it is not twice the area's size.
void drawNeonBackdrop(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& cache);
} // namespace vx

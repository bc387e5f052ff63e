#pragma once

// JUCE 8 builds fonts from FontOptions and measures strings through GlyphArrangement; JUCE 7 has
// neither, so the UI code asks these two functions instead of the framework.

#include <juce_graphics/juce_graphics.h>

namespace vx
{
inline juce::Font fontOfHeight(float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(height, styleFlags));
#else
    return juce::Font(height, styleFlags);
#endif
}

// The width the text takes on one line in the font, as it is laid out when drawn.
inline float stringWidth(const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringBounds(font, text).getWidth();
#else
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
#endif
}
} // namespace vx

#pragma once

#include <catch2/catch.hpp>

#include <juce_graphics/juce_graphics.h>

#include <string>

// Failed checks print JUCE strings, rectangles and colours as text instead of as bytes.
namespace Catch
{
template <> struct StringMaker<juce::Rectangle<int>>
{
    static std::string convert(const juce::Rectangle<int>& r) { return r.toString().toStdString(); }
};
template <> struct StringMaker<juce::String>
{
    static std::string convert(const juce::String& s) { return '"' + s.toStdString() + '"'; }
};
template <> struct StringMaker<juce::Colour>
{
    static std::string convert(const juce::Colour& c) { return c.toDisplayString(true).toStdString(); }
};
} // namespace Catch

/*
 * Draws the parts of the editor that are not child components: logo, title and latency, section
 * headings, group frames and the meter. The paint functions read the editor without changing it,
 * and Editor::paint calls them in turn, so later ones lie on top. Control and section positions
 * are kept relative to the grid, and the painters using them add the left column and header height
 * themselves.
 */
#include "vxui/EditorPainting.h"

#include "vxui/GridMetrics.h"
#include "vxui/JuceCompat.h"
#include "vxui/Palette.h"

#include <algorithm>

namespace vx
{
namespace
{
// Section titles and rules start a little right of the panel's edge.
constexpr int kSectionIndent = 6;
// A group frame leaves this much of its first and last cells' outer edges clear.
constexpr int kFrameInset = 3;

juce::Path roundedFrame(float x0, float y0, float w, float h)
{
    juce::Path frame;
    frame.addRoundedRectangle(x0, y0, w, h, 8.0f);
    return frame;
}

// Full height over the knob's cell, narrowing with two S-curves to a band over its switches.
juce::Path tabbedFrame(const Editor::Control& knob, float x0, float y0, float w, float h)
{
    const float right = x0 + w;
    const float bottom = y0 + h;
    // The band is measured from the knob's vertical centre below its caption, 46 pixels up and 26
    // down, so it stays 72 high however tall the cell is.
    const float middle = static_cast<float>(knob.y) + static_cast<float>(kHeaderHeight + kLabelHeight) +
                         static_cast<float>(knob.height - kLabelHeight) * 0.5f;
    const float bandTop = middle - 46.0f;
    const float bandBottom = middle + 26.0f;
    // The curves start 8 pixels inside the knob's cell and, being 40 wide, end 32 pixels into the
    // next.
    const float x1 = static_cast<float>(knob.x) + static_cast<float>(kLeftColumn + kCellWidth - 8);
    const float x2 = x1 + 40.0f;
    const float xm = x1 + 20.0f;

    juce::Path frame;
    frame.startNewSubPath(x0 + 8.0f, y0);
    frame.lineTo(x1, y0);
    // Both control points share the middle x, one at each height, so the curve leaves and arrives
    // level and reads as an S. The lower one mirrors it.
    frame.cubicTo(xm, y0, xm, bandTop, x2, bandTop);
    frame.lineTo(right - 8.0f, bandTop);
    frame.quadraticTo(right, bandTop, right, bandTop + 8.0f);
    frame.lineTo(right, bandBottom - 8.0f);
    frame.quadraticTo(right, bandBottom, right - 8.0f, bandBottom);
    frame.lineTo(x2, bandBottom);
    frame.cubicTo(xm, bandBottom, xm, bottom, x1, bottom);
    frame.lineTo(x0 + 8.0f, bottom);
    frame.quadraticTo(x0, bottom, x0, bottom - 8.0f);
    frame.lineTo(x0, y0 + 8.0f);
    frame.quadraticTo(x0, y0, x0 + 8.0f, y0);
    frame.closeSubPath();
    return frame;
}

bool isKnobWithSwitches(const juce::OwnedArray<Editor::Control>& controls, int first, int last)
{
    // A group of one control does not qualify. A knob and two buttons do; a knob followed by a
    // combo box, or by another knob, even one with an override button, does not.
    if (last <= first || controls[first]->slider == nullptr)
        return false;
    for (int i = first + 1; i <= last; ++i)
        if (controls[i]->button == nullptr || controls[i]->slider != nullptr)
            return false;
    return true;
}
} // namespace

juce::String latencyText(int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "ZERO LATENCY";
    // At 48000 Hz, 64 samples read 1.3 ms and 512 samples, at 10.67, read 11 ms. A sample rate of
    // 0, before playback has been set up, gives 0 instead of a division by zero.
    const double ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    const auto number = ms < 10.0 ? juce::String(ms, 1) : juce::String(juce::roundToInt(ms));
    return "LATENCY " + number + " ms";
}

void paintHeader(juce::Graphics& g, const Editor& editor)
{
    const int width = editor.getWidth();
    const int height = editor.getHeight();
    const int left = std::min(width, kLeftColumn);

    if (editor.logo.isValid())
        g.drawImageWithin(editor.logo, 12, 12, std::max(0, left - 24), std::max(0, height - 24),
                          juce::RectanglePlacement::centred);

    const auto titleFont = fontOfHeight(22.0f, juce::Font::bold);
    g.setColour(kCyan);
    g.setFont(titleFont);
    g.drawText(editor.title,
               juce::Rectangle<float>(static_cast<float>(left + 8), 0.0f,
                                      static_cast<float>(std::max(0, width - left - 8)),
                                      static_cast<float>(std::min(height, 44))),
               juce::Justification::centredLeft, true);

    const float titleWidth = stringWidth(titleFont, editor.title);
    g.setColour(kCream.withAlpha(static_cast<juce::uint8>(0x73)));
    g.setFont(fontOfHeight(10.5f, juce::Font::bold));
    // The title starts 8 pixels in and this text 22 past its width, which leaves a gap of 14.
    g.drawText(latencyText(editor.lastLatencySamples, editor.processor.getSampleRate()),
               juce::Rectangle<float>(static_cast<float>(left + juce::roundToInt(titleWidth) + 22), 15.0f,
                                      150.0f, 14.0f),
               juce::Justification::centredLeft, true);
}

void paintSections(juce::Graphics& g, const Editor& editor)
{
    const int ruleWidth = editor.columns * kCellWidth - 2 * kSectionIndent;
    const int indentedLeft = kLeftColumn + kSectionIndent;
    g.setFont(fontOfHeight(15.0f, juce::Font::bold));
    for (const auto& section : editor.sections)
    {
        const int titleTop = kHeaderHeight + section.y;
        g.setColour(kCyan);
        g.drawText(section.title.toUpperCase(),
                   juce::Rectangle<float>(static_cast<float>(indentedLeft), static_cast<float>(titleTop),
                                          static_cast<float>(ruleWidth), 24.0f),
                   juce::Justification::centredLeft, true);
        g.setColour(kCyan.withAlpha(static_cast<juce::uint8>(0x59)));
        // The rule lies on the last pixel row of the 24-pixel title box.
        g.fillRect(juce::Rectangle<int>(indentedLeft, titleTop + 23, ruleWidth, 1));
    }
}

void paintGroups(juce::Graphics& g, const Editor& editor)
{
    for (const auto& [first, last] : editor.groups)
    {
        const auto& f = *editor.controls[first];
        const auto& z = *editor.controls[last];
        // From one pixel above the first caption to 9 pixels below the first cell.
        const auto x0 = static_cast<float>(f.x + kLeftColumn + kFrameInset);
        const auto y0 = static_cast<float>(f.y + kHeaderHeight - 1);
        // From the first cell's left edge to the last one's right, less the inset at both ends;
        // for two adjoining cells that is two cell widths less 6. Both cells are taken to be in
        // one row.
        const auto w = static_cast<float>(z.x - f.x + kCellWidth - 2 * kFrameInset);
        const auto h = static_cast<float>(f.height + 10);
        const auto frame = isKnobWithSwitches(editor.controls, first, last) ? tabbedFrame(f, x0, y0, w, h)
                                                                            : roundedFrame(x0, y0, w, h);

        g.setColour(kCyan.withAlpha(static_cast<juce::uint8>(0x08)));
        g.fillPath(frame);
        g.setColour(kCyan.withAlpha(static_cast<juce::uint8>(0x2e)));
        g.strokePath(frame,
                     juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void paintMeter(juce::Graphics& g, const Editor& editor)
{
    const auto bar = editor.meterBar.toFloat();
    g.setColour(kPanel);
    g.fillRoundedRectangle(bar, 4.0f);

    // A full scale of zero or less would make the fraction meaningless; the bar then stays empty.
    const float v =
        editor.meterMax > 0.0f ? juce::jlimit(0.0f, 1.0f, editor.meterLevel / editor.meterMax) : 0.0f;
    const float fillHeight = v * bar.getHeight();
    // An upward meter grows from the bottom edge, the other kind hangs from the top. At a level of
    // 6 on a scale of 24 either fills a quarter of the bar.
    const float fillTop = editor.meterUpward ? bar.getBottom() - fillHeight : bar.getY();
    g.setColour(kCyan);
    g.fillRoundedRectangle(bar.withY(fillTop).withHeight(fillHeight), 4.0f);

    // Without a text function the level counts as a reduction, so 3.2 reads -3.2 dB.
    auto valueText = juce::String(-editor.meterLevel, 1) + " dB";
    auto caption = editor.meterLabel;
    if (editor.meterText)
    {
        const auto text = editor.meterText(editor.meterLevel);
        // The returned text may have two lines: the first stands above the bar, the second
        // replaces the caption below. The function is given the level before it is limited to the
        // scale.
        valueText = text.upToFirstOccurrenceOf("\n", false, false);
        if (text.containsChar('\n'))
            caption = text.fromFirstOccurrenceOf("\n", false, false);
    }

    const auto overhang = static_cast<float>(kMeterReadOutOverhang);
    const auto readOutWidth = std::max(0.0f, bar.getWidth() + 2.0f * overhang);
    g.setColour(kCream);
    g.setFont(fontOfHeight(12.0f));
    g.drawText(caption,
               juce::Rectangle<float>(bar.getX() - overhang, bar.getBottom() + 2.0f, readOutWidth, 16.0f),
               juce::Justification::centred, true);
    g.drawText(valueText,
               juce::Rectangle<float>(bar.getX() - overhang, bar.getY() - 18.0f, readOutWidth, 16.0f),
               juce::Justification::centred, true);
}
} // namespace vx

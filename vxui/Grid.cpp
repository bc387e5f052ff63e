/*
 * Works out pixel positions and sizes for an editor's cells, controls, meter bar and window; it
 * draws nothing. GridCursor is the only state: it hands out cells left to right, row by row, and
 * reports the height they fill, in the units editorHeight takes. layOutControl then turns a
 * control's stored cell position into bounds for its caption and components. placeMiniToggles
 * reads those caption bounds back, so it has to run after every control has been laid out, and
 * again after each new layout.
 */
#include "vxui/Grid.h"

#include "vxui/JuceCompat.h"

#include <algorithm>

namespace vx
{
namespace
{
constexpr int kButtonInset = 6;
// A switch inside a group frame sits a little narrower so the frame's edge stays clear.
constexpr int kGroupedButtonInset = 10;
constexpr int kButtonHeight = 28;
constexpr int kToggleHeight = 20;
constexpr int kComboHeight = 26;
constexpr int kPowerButtonWidth = 98;
constexpr int kPowerButtonHeight = 24;

void layOutKnobWithToggle(Editor::Control& control, int x0, int m, int h)
{
    // The toggle takes a strip off the foot of the cell: with h at 104 the knob gets 84 and the
    // button starts at m + 84. When less than 20 is left, the button keeps its full height and is
    // centred on what remains.
    const int b = std::min(h, kToggleHeight);
    h -= b;
    control.button->setBounds(x0 + (kCellWidth - kTextBoxWidth) / 2, m + h - (kToggleHeight - b) / 2,
                              kTextBoxWidth, kToggleHeight);
    control.slider->setBounds(x0, m, kCellWidth, h);
}

void layOutSliderAndButton(Editor::Control& control, int x0, int m, int h)
{
    if (control.slider != nullptr)
        control.slider->setBounds(x0, m, kCellWidth, h);
    if (control.button == nullptr)
        return;
    const int inset = control.grouped ? kGroupedButtonInset : kButtonInset;
    control.button->setBounds(x0 + inset, m + (h - kButtonHeight) / 2, kCellWidth - 2 * inset, kButtonHeight);
    // Replaces the caption position set by layOutControl. With h at 104 the caption spans m + 16
    // to m + 34, just above the button at m + 38. An ungrouped control that also has a slider
    // keeps its caption at the top of the cell.
    if (control.slider == nullptr || control.grouped)
        control.label.setBounds(x0, m + (h - kLabelHeight) / 2 - 27, kCellWidth, kLabelHeight);
}

void layOutCombo(Editor::Control& control, int x0, int m, int h,
                 const std::vector<std::pair<juce::String, int>>& comboWidths)
{
    int cx = x0 + kButtonInset;
    int cw = kCellWidth - 2 * kButtonInset;
    for (const auto& [id, extra] : comboWidths)
    {
        if (id == control.id)
        {
            // Extra width grows to the left and the right edge stays put: 20 extra pixels move the
            // box from x0 + 6 to x0 - 14 and widen it from 92 to 112. Repeated entries for one id
            // add up.
            cx -= extra;
            cw = std::max(0, cw + extra);
        }
    }
    control.combo->setBounds(cx, m + (h - kComboHeight) / 2, cw, kComboHeight);
    control.label.setBounds(cx + cw / 2 - kCellWidth / 2, m + h / 2 - 36, kCellWidth, kLabelHeight);
}

int miniToggleWidth(const juce::String& text)
{
    const int chars = text.length();
    if (chars < 2)
        return 18;
    return chars <= 4 ? 32 : 40;
}
} // namespace

GridCursor::GridCursor(int columnCount) : columns(columnCount) {}

juce::Point<int> GridCursor::cell() const
{
    return {column * kCellWidth, top};
}

void GridCursor::makeRowTall()
{
    rowHeight = kTallRowHeight;
}

void GridCursor::advance()
{
    if (++column < columns)
        return;
    top += rowHeight;
    column = 0;
    // Tallness lasts for one row only.
    rowHeight = kRowHeight;
}

int GridCursor::startSection(bool followsSection)
{
    // If the last row was exactly full, advance has already added its height, so only a partly
    // filled row is closed here.
    if (column > 0)
    {
        top += rowHeight;
        rowHeight = kRowHeight;
    }
    column = 0;
    if (top > 0 || followsSection)
        top += kSectionGap;
    const int titleTop = top;
    top += kSectionHeight;
    return titleTop;
}

int GridCursor::contentHeight() const
{
    return top + (column > 0 ? rowHeight : 0);
}

int editorWidth(int columns)
{
    return kLeftColumn + columns * kCellWidth + kMeterSlotWidth;
}

int editorHeight(int contentHeight, bool hasGroups)
{
    const int groupAllowance = hasGroups ? kGroupAllowance : 0;
    // One section with a single normal row is 156 high and comes to 212, so the minimum of 220
    // applies.
    return std::max(kMinHeight, contentHeight + kBottomAllowance + groupAllowance);
}

// The bar keeps 24 pixels either side for its read-outs, which sit above and below it.
juce::Rectangle<int> meterBarBounds(int width, int height)
{
    const int left = std::min(width, kLeftColumn);
    const int top = std::min(height, kHeaderHeight);
    const int freeWidth = width - left;
    const int freeHeight = height - top;

    const int slot = std::min(freeWidth, kMeterSlotWidth);
    return {left + freeWidth - slot + 24, top + 18, std::max(0, slot - 48),
            freeHeight >= 45 ? freeHeight - 44 : 0};
}

// In the header, its right edge 8 pixels inside the panel's.
juce::Rectangle<int> powerButtonBounds(int columns)
{
    const int panelRight = kLeftColumn + columns * kCellWidth;
    return {panelRight - 8 - kPowerButtonWidth, 11, kPowerButtonWidth, kPowerButtonHeight};
}

void layOutControl(Editor::Control& control, juce::Point<int> panelOrigin,
                   const std::vector<std::pair<juce::String, int>>& comboWidths)
{
    const int x0 = panelOrigin.x + control.x;
    const int y0 = panelOrigin.y + control.y;
    const int labelHeight = std::min(control.height, kLabelHeight);
    // Must come before the helpers below, since those for buttons and combo boxes may move the
    // caption again.
    control.label.setBounds(x0, y0, kCellWidth, labelHeight);
    const int m = y0 + labelHeight;
    const int h = control.height - labelHeight;

    if (control.hasToggle)
        layOutKnobWithToggle(control, x0, m, h);
    else
        layOutSliderAndButton(control, x0, m, h);

    if (control.combo != nullptr)
        layOutCombo(control, x0, m, h, comboWidths);
}

void placeMiniToggles(std::vector<Editor::MiniRef>& minis)
{
    for (size_t i = 0; i < minis.size(); ++i)
    {
        auto& mini = minis[i];
        const auto& label = mini.control->label;
        const auto bounds = label.getBounds();
        const int width = miniToggleWidth(mini.button->getButtonText());
        const bool onLeft =
            std::any_of(minis.begin(), minis.begin() + static_cast<std::ptrdiff_t>(i),
                        [&mini](const Editor::MiniRef& earlier) { return earlier.control == mini.control; });
        const int textWidth = juce::roundToInt(stringWidth(label.getFont(), label.getText()));
        const int centre = bounds.getX() + bounds.getWidth() / 2;
        // The toggle clears the caption text by 4 pixels but never sits further in than 4 pixels
        // past the label's edge. For a label from 0 to 104 and a 32-pixel toggle, text 40 wide
        // gives x = 76 on the right or -4 on the left; text 60 wide pushes these out to 86 and
        // -14.
        const int x = onLeft ? std::min(centre - textWidth / 2 - width - 4, bounds.getX() - 4)
                             : std::max(centre + textWidth / 2 + 4, bounds.getRight() - width + 4);
        mini.button->setBounds(x, bounds.getY() + 2, width, 14);
        mini.button->setVisible(label.isVisible());
    }
}
} // namespace vx

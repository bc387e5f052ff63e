/*
 * Places an editor's controls on a grid of cells and works out the window size that grid needs. A
 * cursor walks the cells row by row and tracks the height used, and the size functions add the
 * fixed margins around that. Each control is then laid out inside its own cell, starting from a
 * caption strip and the body below it. Mini toggles come last, because they are placed against the
 * final bounds of the captions.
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

// The area below a control's caption: left, top and height.
struct CellBody
{
    int left;
    int top;
    int height;
};

// The toggle takes the value box's place under the knob, squeezed when the cell is too short.
void layOutKnobWithToggle(Editor::Control& control, CellBody body)
{
    const int toggleHeight = std::min(body.height, kToggleHeight);
    const int knobHeight = body.height - toggleHeight;
    // The button keeps its full kToggleHeight even when its strip is shorter, and is then centred
    // over the strip. With a body 12 high the knob gets 0 and the button starts 4 pixels above the
    // body.
    control.button->setBounds(body.left + (kCellWidth - kTextBoxWidth) / 2,
                              body.top + knobHeight - (kToggleHeight - toggleHeight) / 2, kTextBoxWidth,
                              kToggleHeight);
    control.slider->setBounds(body.left, body.top, kCellWidth, knobHeight);
}

// A switch without a knob, or one inside a group, carries its caption just above it.
void layOutSliderAndButton(Editor::Control& control, CellBody body)
{
    if (control.slider != nullptr)
        control.slider->setBounds(body.left, body.top, kCellWidth, body.height);
    if (control.button == nullptr)
        return;
    const int inset = control.grouped ? kGroupedButtonInset : kButtonInset;
    control.button->setBounds(body.left + inset, body.top + (body.height - kButtonHeight) / 2,
                              kCellWidth - 2 * inset, kButtonHeight);
    // This replaces the caption position set by layOutControl(). An ungrouped switch with a knob
    // keeps its caption at the top of the cell.
    if (control.slider == nullptr || control.grouped)
        control.label.setBounds(body.left, body.top + (body.height - kLabelHeight) / 2 - 27, kCellWidth,
                                kLabelHeight);
}

// Extra width widens the box to the left; the caption stays centred over it.
void layOutCombo(Editor::Control& control, CellBody body,
                 const std::vector<std::pair<juce::String, int>>& comboWidths)
{
    // Left edge and width change by the same amount, so the right edge stays put: an extra of 20
    // starts the box 14 pixels left of the cell and still ends 6 pixels inside it. Entries with
    // the same id add up, and a negative extra narrows the box.
    int comboLeft = body.left + kButtonInset;
    int comboWidth = kCellWidth - 2 * kButtonInset;
    for (const auto& [id, extra] : comboWidths)
    {
        if (id == control.id)
        {
            comboLeft -= extra;
            comboWidth = std::max(0, comboWidth + extra);
        }
    }
    control.combo->setBounds(comboLeft, body.top + (body.height - kComboHeight) / 2, comboWidth,
                             kComboHeight);
    control.label.setBounds(comboLeft + comboWidth / 2 - kCellWidth / 2, body.top + body.height / 2 - 36,
                            kCellWidth, kLabelHeight);
}

// Estimates the width from the character count, not from the font: up to one character gives 18,
// two to four give 32, more give 40.
int miniToggleWidth(const juce::String& text)
{
    const int chars = text.length();
    if (chars < 2)
        return 18;
    return chars <= 4 ? 32 : 40;
}
} // namespace

GridCursor::GridCursor(int columnCount) : columns(columnCount) {}

// Gives the origin relative to the grid and leaves the cursor where it is; advance() does the
// moving.
juce::Point<int> GridCursor::cell() const
{
    return {column * kCellWidth, top};
}

// Applies to the whole current row, so it must be called before the advance() that completes that
// row, which resets the height.
void GridCursor::makeRowTall()
{
    rowHeight = kTallRowHeight;
}

// With three columns, the third call from column 0 wraps to the next row.
void GridCursor::advance()
{
    if (++column < columns)
        return;
    top += rowHeight;
    column = 0;
    rowHeight = kRowHeight;
}

int GridCursor::startSection(bool followsSection)
{
    // Only a part-filled row needs closing here, since advance() has already moved past a full
    // one.
    if (column > 0)
    {
        top += rowHeight;
        rowHeight = kRowHeight;
    }
    column = 0;
    // The gap is left out only for a section at the very top with nothing before it.
    if (top > 0 || followsSection)
        top += kSectionGap;
    const int titleTop = top;
    top += kSectionHeight;
    return titleTop;
}

int GridCursor::contentHeight() const
{
    // A full row is already counted in top, so only a started row is added.
    return top + (column > 0 ? rowHeight : 0);
}

int editorWidth(int columns)
{
    return kLeftColumn + columns * kCellWidth + kMeterSlotWidth;
}

int editorHeight(int contentHeight, bool hasGroups)
{
    const int groupAllowance = hasGroups ? kGroupAllowance : 0;
    return std::max(kMinHeight, contentHeight + kBottomAllowance + groupAllowance);
}

juce::Rectangle<int> meterBarBounds(int width, int height)
{
    // Clamping both offsets keeps the free space from going negative in a window smaller than the
    // margins.
    const int left = std::min(width, kLeftColumn);
    const int top = std::min(height, kHeaderHeight);
    const int freeWidth = width - left;
    const int freeHeight = height - top;

    const int slot = std::min(freeWidth, kMeterSlotWidth);
    // The bar starts 18 pixels down and leaves 26 below. A free height of 45 gives a bar 1 pixel
    // high, anything less gives 0.
    return {left + freeWidth - slot + kMeterReadOutOverhang, top + 18,
            std::max(0, slot - 2 * kMeterReadOutOverhang), freeHeight >= 45 ? freeHeight - 44 : 0};
}

// In the header, its right edge 8 pixels inside the panel's.
juce::Rectangle<int> powerButtonBounds(int columns)
{
    // The meter slot lies to the right of the panel, so it is not counted here.
    const int panelRight = kLeftColumn + columns * kCellWidth;
    return {panelRight - 8 - kPowerButtonWidth, 11, kPowerButtonWidth, kPowerButtonHeight};
}

// Expects the control's position and height to be set, and both slider and button to exist when
// hasToggle is true. The caption gets its default place first because the later steps may move it.
void layOutControl(Editor::Control& control, juce::Point<int> panelOrigin,
                   const std::vector<std::pair<juce::String, int>>& comboWidths)
{
    const int left = panelOrigin.x + control.x;
    const int top = panelOrigin.y + control.y;
    const int labelHeight = std::min(control.height, kLabelHeight);
    control.label.setBounds(left, top, kCellWidth, labelHeight);
    const CellBody body{left, top + labelHeight, control.height - labelHeight};

    if (control.hasToggle)
        layOutKnobWithToggle(control, body);
    else
        layOutSliderAndButton(control, body);

    if (control.combo != nullptr)
        layOutCombo(control, body, comboWidths);
}

// The first toggle listed for a control goes right of its caption and later ones go left, so the
// order of the list matters.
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
        // The text pushes the toggle outwards, but it always reaches at least 4 pixels past the
        // label's edge. For a label at 0, 100 wide, with text 40 wide and a toggle of 32, the
        // right one starts at 74 and the left one at -6.
        const int x = onLeft ? std::min(centre - textWidth / 2 - width - 4, bounds.getX() - 4)
                             : std::max(centre + textWidth / 2 + 4, bounds.getRight() - width + 4);
        mini.button->setBounds(x, bounds.getY() + 2, width, 14);
        mini.button->setVisible(label.isVisible());
    }
}
} // namespace vx

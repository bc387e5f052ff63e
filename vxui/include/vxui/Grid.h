#pragma once

#include "vxui/Editor.h"
#include "vxui/GridMetrics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace vx
{
// Where the next cell goes while an editor's list is read.
class GridCursor
{
public:
    explicit GridCursor(int columnCount);

    // The top-left corner of the cell the next control takes.
    juce::Point<int> cell() const;
    // One tall control makes its whole row tall.
    void makeRowTall();
    void advance();
    // Closes a row in progress and returns the top of the section's title; a gap separates the
    // title from anything above it.
    int startSection(bool followsSection);
    // A row in progress counts in full.
    int contentHeight() const;

private:
    int columns;
    int column = 0;
    int top = 0;
    int rowHeight = kRowHeight;
};

int editorWidth(int columns);
int editorHeight(int contentHeight, bool hasGroups);

juce::Rectangle<int> meterBarBounds(int width, int height);
juce::Rectangle<int> powerButtonBounds(int columns);

// Places a control's caption and components inside its cell, the panel starting at panelOrigin.
void layOutControl(Editor::Control& control, juce::Point<int> panelOrigin,
                   const std::vector<std::pair<juce::String, int>>& comboWidths);

// Puts each mini toggle beside its control's caption text: the first of a control on the right,
// any later one on the left.
void placeMiniToggles(std::vector<Editor::MiniRef>& minis);
} // namespace vx

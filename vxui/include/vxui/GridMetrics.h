#pragma once

namespace vx
{
// The editor is a header strip across the top, a column for the logo on its left, a panel of
// cells to the right of that column and the meter's slot to the right of the panel. Controls sit
// in cells in layout units, which are pixels counted from the panel's top-left corner.
constexpr int kCellWidth = 104;
constexpr int kCellHeight = 122;
constexpr int kTallCellHeight = 206;
constexpr int kRowHeight = 126;
constexpr int kTallRowHeight = 210;
constexpr int kSectionGap = 10;
constexpr int kSectionHeight = 30;
constexpr int kGroupAllowance = 7;
constexpr int kLeftColumn = 190;
constexpr int kHeaderHeight = 48;
constexpr int kMeterSlotWidth = 70;
constexpr int kBottomAllowance = 56;
constexpr int kMinHeight = 220;
constexpr int kLabelHeight = 18;
constexpr int kTextBoxWidth = 76;
constexpr int kTextBoxHeight = 18;
// The meter's read-outs reach this far beyond the bar on either side.
constexpr int kMeterReadOutOverhang = 24;
} // namespace vx

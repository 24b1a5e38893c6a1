// contact-sheet.png: the glass after every refresh, in order, left to right
// and top to bottom, up to kSheetColumns to a row. Each glass is drawn at
// kSheetScale (one glass pixel, a kSheetScale x kSheetScale block of its
// colour) inside a one-pixel grey frame, under a label in Font24 (black
// ink): the refresh's number from 1 and its kind ("1 full", "4 base map",
// "7 0x97").
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/panel_types.h"

namespace vboard {

inline constexpr int kSheetColumns = 3;
inline constexpr int kSheetScale = 2;
inline constexpr int kSheetMargin = 16;       // around the sheet and between cells
inline constexpr int kSheetLabelHeight = 30;  // label band above each glass: 24 rows of text, 6 of space
inline constexpr int kSheetCellWidth = kGlassWidth * kSheetScale;
inline constexpr int kSheetCellHeight = kGlassHeight * kSheetScale;

struct SheetSize {
    int width;
    int height;
};
struct SheetCell {
    int label_x, label_y;  // top-left of the label's first character
    int glass_x, glass_y;  // top-left of the scaled glass
};
// The size of a sheet of `cells` refreshes (cells >= 1), and where cell
// `index` (0-based) lies on it.
SheetSize contact_sheet_size(int cells);
SheetCell contact_sheet_cell(int index, int cells);
// The label of refresh `number` (from 1) with refresh control byte `control`:
// F7 full, C7 fast, F4 base map, FF partial, any other byte its hex value.
std::string contact_sheet_label(int number, std::uint8_t control);
// Draws the sheet of `glasses` (with their control bytes) into a PNG file;
// false on failure, with the reason in `error` when given.
bool write_contact_sheet(const std::string& path, std::span<const Glass> glasses,
                         std::span<const std::uint8_t> controls, std::string* error = nullptr);

}  // namespace vboard

// contact-sheet.png: every refresh's glass on one picture, so a whole run can
// be looked at at once. Glass pixels are drawn as crisp blocks (no smoothing)
// in the glass PNGs' own colours; labels use the program's Font24.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fonts.h"
#include "outputs/contact_sheet.h"
#include "png_file.h"

namespace vboard {

namespace {

using epd_pictures::Rgb;

constexpr Rgb kBackground = {224, 224, 224};
constexpr Rgb kFrame = {128, 128, 128};
constexpr Rgb kLabelInk = {0, 0, 0};

int columns_for(int cells) { return std::clamp(cells, 1, kSheetColumns); }

class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height), rgb_(3 * std::size_t(width) * height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) set(x, y, kBackground);
    }

    void set(int x, int y, const Rgb& colour) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::uint8_t* pixel = &rgb_[3 * (std::size_t(y) * width_ + x)];
        pixel[0] = colour.red, pixel[1] = colour.green, pixel[2] = colour.blue;
    }

    void rectangle_outline(int x0, int y0, int x1, int y1, const Rgb& colour) {
        for (int x = x0; x <= x1; ++x) set(x, y0, colour), set(x, y1, colour);
        for (int y = y0; y <= y1; ++y) set(x0, y, colour), set(x1, y, colour);
    }

    // Bitmap font text; characters outside the font's kFirstCode..kLastCode
    // read as the space glyph, which leaves its cell blank.
    void text(int x, int y, const std::string& text, const BitmapFont& font, const Rgb& colour) {
        for (char ch : text) {
            for (int row = 0; row < font.height; ++row)
                for (int col = 0; col < font.width; ++col)
                    if (glyph_bit(font, static_cast<std::uint8_t>(ch), row, col)) set(x + col, y + row, colour);
            x += font.width;
        }
    }

    const std::vector<std::uint8_t>& rgb() const { return rgb_; }

  private:
    int width_, height_;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace

SheetSize contact_sheet_size(int cells) {
    const int columns = columns_for(cells);
    const int rows = (std::max(cells, 1) + columns - 1) / columns;
    return {kSheetMargin + columns * (kSheetCellWidth + kSheetMargin),
            kSheetMargin + rows * (kSheetLabelHeight + kSheetCellHeight + kSheetMargin)};
}

SheetCell contact_sheet_cell(int index, int cells) {
    const int columns = columns_for(cells);
    const int x = kSheetMargin + (index % columns) * (kSheetCellWidth + kSheetMargin);
    const int y = kSheetMargin + (index / columns) * (kSheetLabelHeight + kSheetCellHeight + kSheetMargin);
    return {x, y, x, y + kSheetLabelHeight};
}

std::string contact_sheet_label(int number, std::uint8_t control) {
    const char* kind = nullptr;
    switch (control) {
        case 0xF7: kind = "full"; break;
        case 0xC7: kind = "fast"; break;
        case 0xF4: kind = "base map"; break;
        case 0xFF: kind = "partial"; break;
        default: break;
    }
    char text[32];
    if (kind)
        std::snprintf(text, sizeof text, "%d %s", number, kind);
    else
        std::snprintf(text, sizeof text, "%d 0x%02X", number, control);
    return text;
}

bool write_contact_sheet(const std::string& path, std::span<const Glass> glasses,
                         std::span<const std::uint8_t> controls, std::string* error) {
    const int cells = static_cast<int>(glasses.size());
    if (cells == 0 || controls.size() != glasses.size()) return false;
    const SheetSize size = contact_sheet_size(cells);
    Canvas canvas(size.width, size.height);
    for (int i = 0; i < cells; ++i) {
        const SheetCell cell = contact_sheet_cell(i, cells);
        canvas.text(cell.label_x, cell.label_y, contact_sheet_label(i + 1, controls[std::size_t(i)]), Font24,
                    kLabelInk);
        canvas.rectangle_outline(cell.glass_x - 1, cell.glass_y - 1, cell.glass_x + kSheetCellWidth,
                                 cell.glass_y + kSheetCellHeight, kFrame);
        const Glass& glass = glasses[std::size_t(i)];
        for (int y = 0; y < kSheetCellHeight; ++y)
            for (int x = 0; x < kSheetCellWidth; ++x)
                canvas.set(cell.glass_x + x, cell.glass_y + y,
                           epd_pictures::ink_rgb(glass[(y / kSheetScale) * kGlassWidth + x / kSheetScale]));
    }
    return epd_pictures::write_rgb_png(path, size.width, size.height, canvas.rgb(),
                                       {"epaper virtual board",
                                        "Contact sheet of one run: the glass after each refresh, in order. "
                                        "Written by the virtual board at the end of the run; do not edit."},
                                       error, epd_pictures::PngTarget::RegularFile);
}

}  // namespace vboard

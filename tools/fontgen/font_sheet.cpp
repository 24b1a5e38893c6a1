// font_sheet: draws the committed bitmap fonts into one PNG to look at.
//
//   font_sheet OUT.png [SCALE [FONT]]
//
// For each font: every glyph in a grid of cells (cap, x-height and baseline
// rows tinted), then sample lines as plain running text, the drawing demo's
// strings among them, without grid. Ink is drawn in the panel's ink colours.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts.h"
#include "inks.h"
#include "png_file.h"

namespace {

using epd_pictures::Ink;
using epd_pictures::ink_rgb;
using epd_pictures::Rgb;

// The colours of the sheet: white, black and red come from the shared ink table, while the grid
// grey and the three pale tints exist only here and stand for no ink.
constexpr Rgb kWhite = ink_rgb(Ink::White);
constexpr Rgb kInk = ink_rgb(Ink::Black);
constexpr Rgb kRed = ink_rgb(Ink::Red);
constexpr Rgb kGrid{170, 170, 170};
constexpr Rgb kCapTint{255, 225, 225};
constexpr Rgb kXTint{225, 245, 225};
constexpr Rgb kBaseTint{220, 230, 255};

// The three rows count down from the top of the cell, 0 being the first, and serve only to tint
// the grid.
struct FontEntry {
    const BitmapFont* font;
    const char* name;
    int cap_row, x_row, baseline_row;
};

// The row numbers repeat cap_row, x_row and baseline_row of the table in fontgen.cpp. Change both
// together, or the tints no longer show the rows the glyphs were fitted to.
const std::array<FontEntry, 5> kFonts = {{
    {&Font8, "Font8", 0, 2, 5},
    {&Font12, "Font12", 1, 3, 8},
    {&Font16, "Font16", 2, 4, 10},
    {&Font20, "Font20", 2, 5, 13},
    {&Font24, "Font24", 3, 6, 16},
}};

// An RGB picture held row by row, three bytes a pixel with no padding between rows.
class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height), rgb_(3 * std::size_t(width) * height) {
        // The new buffer is all zeros, which is black, so it is painted white first.
        fill(0, 0, width, height, kWhite);
    }
    // Each pixel is checked against the edges, so a rectangle partly or wholly outside is clipped.
    void fill(int x, int y, int w, int h, Rgb c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (i >= 0 && j >= 0 && i < width_ && j < height_) {
                    std::uint8_t* pixel = &rgb_[3 * (std::size_t(j) * width_ + i)];
                    pixel[0] = c.red, pixel[1] = c.green, pixel[2] = c.blue;
                }
    }
    bool write(const std::string& path, std::string& error) const {
        return epd_pictures::write_rgb_png(path, width_, height_, rgb_, {}, &error);
    }

  private:
    int width_, height_;
    std::vector<std::uint8_t> rgb_;
};

// Paints ink pixels only, so whatever lies behind the text stays. With a 5-wide font at scale 4,
// column 1 of the third character starts (2 * 5 + 1) * 4 = 44 pixels right of x.
void draw_text(Canvas& canvas, const BitmapFont& font, const std::string& text, int x, int y, int scale, Rgb ink) {
    for (std::size_t k = 0; k < text.size(); ++k)
        for (int row = 0; row < font.height; ++row)
            for (int col = 0; col < font.width; ++col)
                if (glyph_bit(font, static_cast<std::uint8_t>(text[k]), row, col))
                    canvas.fill(x + (int(k) * font.width + col) * scale, y + row * scale, scale, scale, ink);
}

constexpr int kColumns = 19;
// Rounds up so that a part-filled last row counts: 20 glyphs would need (20 + 18) / 19 = 2 rows.
constexpr int kRows = (kGlyphCount + kColumns - 1) / kColumns;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: font_sheet OUT.png [SCALE [FONT]]\n");
        return 2;
    }
    // atoi gives 0 for text that is no number, which max raises to 1.
    const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const std::string only = argc > 3 ? argv[3] : "";  // one font by record name, or all
    const std::vector<std::string> samples = {
        "abcdefg",
        "ABCabc012345",
        "2.13\" E-Paper",
        "KORVALINE",
        "The quick brown fox jumps",
        "over the lazy dog. 0123456789",
        "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
        "12:34:56 -2147483648",
    };

    // Lay out: per font the grid, then the samples at the same scale.
    int width = 0, height = 8;
    // This pass only measures. It must skip the same fonts and add the same heights as the drawing
    // pass below, or the sheet is cut off or ends in blank space.
    for (const FontEntry& f : kFonts) {
        if (!only.empty() && only != f.name) continue;
        const int cell_w = f.font->width * scale + 1, cell_h = f.font->height * scale + 1;
        // The 17 is a margin of 8 on both sides plus the closing grid line.
        width = std::max(width, kColumns * cell_w + 17);
        height += kRows * cell_h + 8 + int(samples.size()) * (f.font->height * scale + 4) + 16;
        // Samples can be wider than the grid: a 5-wide font at scale 4 needs 19 * 21 + 17 = 416
        // for the grid but 32 * 20 + 16 = 656 for the 32-character line.
        for (const std::string& s : samples) width = std::max(width, int(s.size()) * f.font->width * scale + 16);
    }
    Canvas canvas(width, height);

    int y = 8;
    for (const FontEntry& f : kFonts) {
        if (!only.empty() && only != f.name) continue;
        const BitmapFont& font = *f.font;
        const int cell_w = font.width * scale + 1, cell_h = font.height * scale + 1;
        // The whole block is painted grey first; the cells drawn over it leave one-pixel gaps that
        // form the grid lines.
        canvas.fill(8, y, kColumns * cell_w + 1, kRows * cell_h + 1, kGrid);
        for (int code = kFirstCode; code <= kLastCode; ++code) {
            const int n = code - kFirstCode;
            // Glyph n = 20 lands in column 1 of row 1. The 9 is the margin of 8 plus the first
            // grid line.
            const int cx = 9 + (n % kColumns) * cell_w, cy = y + 1 + (n / kColumns) * cell_h;
            for (int row = 0; row < font.height; ++row) {
                // A later match overrides an earlier one, so the baseline tint would win if two
                // rows coincided.
                Rgb tint = kWhite;
                if (row == f.cap_row) tint = kCapTint;
                if (row == f.x_row) tint = kXTint;
                if (row == f.baseline_row) tint = kBaseTint;
                canvas.fill(cx, cy + row * scale, font.width * scale, scale, tint);
                for (int col = 0; col < font.width; ++col)
                    if (glyph_bit(font, static_cast<std::uint8_t>(code), row, col))
                        canvas.fill(cx + col * scale, cy + row * scale, scale, scale, kInk);
            }
        }
        y += kRows * cell_h + 8;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            // Red goes by position in the samples list, so inserting or reordering lines moves it
            // to other text.
            draw_text(canvas, font, samples[k], 8, y, scale, k == 2 || k == 3 ? kRed : kInk);
            y += font.height * scale + 4;
        }
        y += 16;
    }
    std::string error;
    if (!canvas.write(argv[1], error)) {
        std::fprintf(stderr, "font_sheet: cannot write %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}

// Reads contact-sheet.png back: the whole RGB picture, each cell's glass
// (every second pixel, after checking that each glass pixel is a uniform
// block) and each label's text, by matching its ink against Font24's glyphs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fonts.h"
#include "outputs/contact_sheet.h"
#include "png_file.h"

namespace sheet_test {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Any PNG as 8-bit RGB (its alpha dropped); nullopt when it cannot be read.
inline std::optional<Picture> read_picture(const std::string& path) {
    epd_pictures::RgbaPicture rgba;
    if (!epd_pictures::read_png(path, rgba)) return std::nullopt;
    Picture picture;
    picture.width = rgba.width;
    picture.height = rgba.height;
    for (std::size_t i = 0; i + 3 < rgba.rgba.size(); i += 4)
        picture.pixels.push_back({rgba.rgba[i], rgba.rgba[i + 1], rgba.rgba[i + 2]});
    return picture;
}

// The glass of a cell, each glass pixel the top-left of its scale x scale
// block; nullopt (with `why`) if a block is not one colour or a colour is
// not one of the glass's three.
inline std::optional<vboard::Glass> cell_glass(const Picture& sheet, const vboard::SheetCell& cell, std::string& why) {
    vboard::Glass glass{};
    const int s = vboard::kSheetScale;
    for (int y = 0; y < vboard::kGlassHeight; ++y) {
        for (int x = 0; x < vboard::kGlassWidth; ++x) {
            const Rgb rgb = sheet.at(cell.glass_x + s * x, cell.glass_y + s * y);
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx)
                    if (!(sheet.at(cell.glass_x + s * x + dx, cell.glass_y + s * y + dy) == rgb)) {
                        why = "block of glass pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") not uniform";
                        return std::nullopt;
                    }
            if (!epd_pictures::ink_of({rgb.r, rgb.g, rgb.b}, glass[y * vboard::kGlassWidth + x])) {
                why = "glass pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has a colour no glass has";
                return std::nullopt;
            }
        }
    }
    return glass;
}

// The label text at a cell: each character cell of Font24 from the label's
// origin to the cell's right edge matched against every glyph (ink is pure
// black); '?' for a cell that matches none; trailing spaces dropped.
inline std::string cell_label(const Picture& sheet, const vboard::SheetCell& cell) {
    const BitmapFont& font = Font24;
    std::string text;
    for (int x0 = cell.label_x; x0 + font.width <= cell.glass_x + vboard::kSheetCellWidth; x0 += font.width) {
        char found = '?';
        for (int code = kFirstCode; code <= kLastCode && found == '?'; ++code) {
            bool same = true;
            for (int row = 0; row < font.height && same; ++row)
                for (int col = 0; col < font.width && same; ++col) {
                    const bool ink = glyph_bit(font, static_cast<std::uint8_t>(code), row, col);
                    same = ink == (sheet.at(x0 + col, cell.label_y + row) == Rgb{0, 0, 0});
                }
            if (same) found = static_cast<char>(code);
        }
        text += found;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace sheet_test

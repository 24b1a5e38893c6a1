// The five bitmap fonts against their layout and metric rules, over every glyph.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "fonts.h"
#include "image_bits.h"

namespace {

// One font's expected shape, written out separately so that the font's own record can be checked
// against it. Rows count from 0 at the top of the cell, and the `_row` fields name the first or
// last row that must hold ink.
struct FontRules {
    const char* name;
    const BitmapFont* font;
    const std::uint8_t* table;
    // Taken with sizeof from the array itself, because the `table` pointer carries no length.
    std::size_t table_size;
    int width, height;
    int cap_row, digit_row, x_row, baseline_row, descender_row;
};

const FontRules kFonts[] = {
    {"Font8", &Font8, Font8_Table, sizeof Font8_Table, 5, 8, 0, 0, 2, 5, 7},
    {"Font12", &Font12, Font12_Table, sizeof Font12_Table, 7, 12, 1, 1, 3, 8, 10},
    {"Font16", &Font16, Font16_Table, sizeof Font16_Table, 11, 16, 2, 1, 4, 10, 13},
    {"Font20", &Font20, Font20_Table, sizeof Font20_Table, 14, 20, 2, 1, 5, 13, 17},
    {"Font24", &Font24, Font24_Table, sizeof Font24_Table, 17, 24, 3, 2, 6, 16, 21},
};

// GoogleTest finds this by the argument's type and prints the name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const FontRules& f, std::ostream* os) { *os << f.name; }

class FontRulesTest : public ::testing::TestWithParam<FontRules> {};

std::string glyph_name(char c) { return std::string("'") + c + "'"; }

// Visits only columns below font.width, so a stray padding bit does not count as ink here; the
// padding has its own check. A glyph without set bits leaves the box as constructed.
InkBox glyph_ink(const BitmapFont& font, char c) {
    InkBox box;
    for (int row = 0; row < font.height; ++row)
        for (int column = 0; column < font.width; ++column)
            if (glyph_bit(font, static_cast<std::uint8_t>(c), row, column)) box.add(column, row);
    return box;
}

TEST_P(FontRulesTest, RecordAndTableSizeMatchTheCell) {
    const FontRules& f = GetParam();
    EXPECT_EQ(f.font->table, f.table);
    EXPECT_EQ(f.font->width, f.width);
    EXPECT_EQ(f.font->height, f.height);
    // A glyph of whole-byte rows for every code, the last code's glyph ending
    // on the table's last byte.
    const std::size_t glyph_bytes = std::size_t((f.width + 7) / 8) * f.height;
    // Font16 needs (11 + 7) / 8 = 2 bytes a row and 2 * 16 = 32 a glyph; Font24 needs 3 * 24 = 72.
    EXPECT_EQ(f.table_size, kGlyphCount * glyph_bytes);
    EXPECT_EQ(glyph_offset(*f.font, kLastCode) + glyph_bytes, f.table_size);
}

TEST_P(FontRulesTest, SpaceIsTheOnlyBlankGlyphAndPaddingBitsAreClear) {
    const FontRules& f = GetParam();
    const int row_bytes = (f.width + 7) / 8;
    // Ones where the last byte of a row holds no pixels. Width 11 leaves 11 - 8 = 3 pixels in its
    // second byte, so the mask is 0xFF >> 3 = 0x1F; width 17 gives 0xFF >> 1 = 0x7F.
    const std::uint8_t padding_mask = static_cast<std::uint8_t>(0xFF >> (f.width - 8 * (row_bytes - 1)));
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const char c = static_cast<char>(code);
        const InkBox box = glyph_ink(*f.font, c);
        if (c == ' ') {
            const std::uint8_t* glyph = f.table + glyph_offset(*f.font, code);
            for (int k = 0; k < row_bytes * f.height; ++k) EXPECT_EQ(glyph[k], 0) << "space byte " << k;
        } else {
            EXPECT_FALSE(box.empty()) << glyph_name(c) << " has no ink";
        }
        const std::uint8_t* glyph = f.table + glyph_offset(*f.font, code);
        for (int row = 0; row < f.height; ++row)
            EXPECT_EQ(glyph[row * row_bytes + row_bytes - 1] & padding_mask, 0)
                << glyph_name(c) << " row " << row << " sets a padding bit";
    }
}

TEST_P(FontRulesTest, GlyphClassesSitOnTheirRows) {
    const FontRules& f = GetParam();
    const std::string_view x_height_letters = "acemnorsuvwxz";
    const std::string_view descenders = "gjpqy";
    // Starts one past the first code because the blank space has no ink rows to compare.
    // Punctuation other than the underscore matches no branch below and has no row rule.
    for (int code = kFirstCode + 1; code <= kLastCode; ++code) {
        const char c = static_cast<char>(code);
        const InkBox box = glyph_ink(*f.font, c);
        const std::string name = glyph_name(c);
        if (c >= 'A' && c <= 'Z') {
            EXPECT_EQ(box.top, f.cap_row) << name;
            if (c == 'Q') {
                EXPECT_GT(box.bottom, f.baseline_row) << name << " has no tail";
            } else {
                EXPECT_EQ(box.bottom, f.baseline_row) << name;
            }
        } else if (c >= '0' && c <= '9') {
            EXPECT_EQ(box.top, f.digit_row) << name;
            EXPECT_EQ(box.bottom, f.baseline_row) << name;
        } else if (c >= 'a' && c <= 'z') {
            const bool descends = descenders.find(c) != std::string_view::npos;
            // The dot of j rises above the x-height, so j goes to the other branch, while g, p, q
            // and y must start exactly on x_row.
            if (x_height_letters.find(c) != std::string_view::npos || (descends && c != 'j')) {
                EXPECT_EQ(box.top, f.x_row) << name;
            } else {
                // Ascenders and the dots of i and j stand above the x-height.
                EXPECT_LT(box.top, f.x_row) << name;
            }
            if (descends) {
                EXPECT_EQ(box.bottom, f.descender_row) << name;
            } else {
                EXPECT_EQ(box.bottom, f.baseline_row) << name;
            }
        } else if (c == '_') {
            // Below the descenders, or on the last row where they reach it.
            EXPECT_EQ(box.bottom, f.height - 1) << name;
            // Font24 descends to row 21, so its underscore may start no higher than row 22. Font8
            // descends to row 7, its last, where min() keeps the limit at 7 instead of 8.
            EXPECT_GE(box.top, std::min(f.descender_row + 1, f.height - 1)) << name;
        }
    }
}

TEST_P(FontRulesTest, EveryGlyphDiffersFromEveryOther) {
    const FontRules& f = GetParam();
    const std::size_t glyph_bytes = std::size_t((f.width + 7) / 8) * f.height;
    // Starting b after a compares each pair once and no glyph with itself. Whole bytes are
    // compared, so this relies on clear padding bits for a difference in bytes to mean a
    // difference in pixels.
    for (int a = kFirstCode; a <= kLastCode; ++a)
        for (int b = a + 1; b <= kLastCode; ++b) {
            const std::basic_string_view<std::uint8_t> ga(f.table + (a - kFirstCode) * glyph_bytes, glyph_bytes);
            const std::basic_string_view<std::uint8_t> gb(f.table + (b - kFirstCode) * glyph_bytes, glyph_bytes);
            EXPECT_NE(ga, gb) << glyph_name(char(a)) << " and " << glyph_name(char(b)) << " are the same picture";
        }
}

INSTANTIATE_TEST_SUITE_P(AllFonts, FontRulesTest, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<FontRules>& info) { return std::string(info.param.name); });

// The capital A as the fonts' documentation writes it out.
TEST(DocumentedGlyphs, CapitalAOfFont8AndFont16) {
    // Font8 stores one byte a row and 8 rows, so a glyph starts at 8 times its distance from the
    // first code.
    const std::uint8_t* font8_a = Font8_Table + ('A' - kFirstCode) * 8;
    const std::uint8_t expected8[8] = {0x60, 0x20, 0x50, 0x70, 0x88, 0xD8, 0x00, 0x00};
    EXPECT_TRUE(std::equal(expected8, expected8 + 8, font8_a));

    const std::uint8_t* font16_a = Font16_Table + ('A' - kFirstCode) * 32;
    // Row 2 is the top row of Font16 capitals: 0x3F 0x00 inks columns 2 to 7.
    EXPECT_EQ(font16_a[2 * 2], 0x3F);
    EXPECT_EQ(font16_a[2 * 2 + 1], 0x00);
    // Row 10 is the baseline: 0x79 0xE0 inks columns 1 to 4 and 7 to 10, the two feet of the
    // letter.
    EXPECT_EQ(font16_a[10 * 2], 0x79);
    EXPECT_EQ(font16_a[10 * 2 + 1], 0xE0);
}

}  // namespace

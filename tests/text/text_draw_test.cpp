// The text operations on the demo's 250 x 122 canvas (rotation 90, no mirror),
// checked pixel by pixel against glyphs painted straight from the font tables.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "epd_gui.h"

namespace {

constexpr int kViewWidth = 250;
constexpr int kViewHeight = 122;
constexpr std::uint16_t kTransparent = 255;

// Both planes as seen through the canvas: logical (x, y) is physical
// (121 - y, x) at rotation 90.
struct View {
    std::array<bool, kViewWidth * kViewHeight> black{};
    std::array<bool, kViewWidth * kViewHeight> red{};
};

std::size_t plane_index(int x, int y) { return std::size_t(x) * 16 + std::size_t(121 - y) / 8; }
std::uint8_t plane_mask(int y) { return static_cast<std::uint8_t>(0x80 >> ((121 - y) % 8)); }

View read_view() {
    View v;
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x) {
            v.black[y * kViewWidth + x] = (BWimage[plane_index(x, y)] & plane_mask(y)) == 0;
            v.red[y * kViewWidth + x] = (RWimage[plane_index(x, y)] & plane_mask(y)) == 0;
        }
    return v;
}

// One pixel write by the colour rules: 0 black ink, 255 red ink, else white.
void write(View& v, int x, int y, std::uint16_t colour) {
    if (x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight) return;
    const int k = y * kViewWidth + x;
    if (colour == 0) {
        v.black[k] = true;
    } else if (colour == 255) {
        v.red[k] = true;
    } else {
        v.black[k] = false;
        v.red[k] = false;
    }
}

// The expected picture of one character cell at (x, y), from the table's bits.
void paint(View& v, const BitmapFont& font, char c, int x, int y, std::uint16_t background, std::uint16_t foreground) {
    for (int row = 0; row < font.height; ++row)
        for (int column = 0; column < font.width; ++column) {
            if (glyph_bit(font, static_cast<std::uint8_t>(c), row, column)) {
                write(v, x + column, y + row, foreground);
            } else if (background != kTransparent) {
                write(v, x + column, y + row, background);
            }
        }
}

int ink_count(const View& v) {
    int n = 0;
    for (std::size_t k = 0; k < v.black.size(); ++k) n += v.black[k] + v.red[k];
    return n;
}

// Empty when equal, else the count and the first few differing pixels.
std::string differences(const View& expected, const View& actual) {
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x) {
            const int k = y * kViewWidth + x;
            if (expected.black[k] == actual.black[k] && expected.red[k] == actual.red[k]) continue;
            if (++count <= 8)
                out << " (" << x << "," << y << ") expected black " << expected.black[k] << " red " << expected.red[k]
                    << ", got black " << actual.black[k] << " red " << actual.red[k] << ";";
        }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ:" + out.str();
}

struct Placed {
    char c;
    int x, y;
};

View expected_picture(const View& start, const BitmapFont& font, const std::vector<Placed>& cells,
                      std::uint16_t background, std::uint16_t foreground) {
    View v = start;
    for (const Placed& p : cells) paint(v, font, p.c, p.x, p.y, background, foreground);
    return v;
}

struct NamedFont {
    const char* name;
    const BitmapFont* font;
};
const NamedFont kAllFonts[] = {
    {"Font8", &Font8}, {"Font12", &Font12}, {"Font16", &Font16}, {"Font20", &Font20}, {"Font24", &Font24},
};

class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Image_Init(BWimage, 122, 250, 90, 255);
        Image_Init(RWimage, 122, 250, 90, 255);
        Gui_Clear(255);
    }
};

TEST_F(TextTest, EveryGlyphLandsOnItsCellWithoutOffset) {
    for (const NamedFont& f : kAllFonts) {
        for (int code = kFirstCode + 1; code <= kLastCode; ++code) {
            Gui_Clear(255);
            const View white = read_view();
            Gui_Draw_Char(13, 7, static_cast<std::uint8_t>(code), f.font, kTransparent, 0);
            const View expected = expected_picture(white, *f.font, {{char(code), 13, 7}}, kTransparent, 0);
            ASSERT_GT(ink_count(expected), 0);
            ASSERT_EQ(differences(expected, read_view()), "") << f.name << " '" << char(code) << "'";
        }
    }
}

// Over a patterned start, so that "left untouched" shows in both planes.
TEST_F(TextTest, BackgroundIsTransparentOnlyAt255) {
    struct Case {
        std::uint16_t background, foreground;
    };
    const Case cases[] = {{255, 0}, {255, 255}, {0, 255}, {1, 0}, {0x100, 255}, {0, 1}};
    for (const Case& k : cases) {
        for (std::size_t i = 0; i < kPlaneBytes; ++i) {
            BWimage[i] = static_cast<std::uint8_t>(i * 37 + 11);
            RWimage[i] = static_cast<std::uint8_t>(i * 91 + 5);
        }
        const View start = read_view();
        Gui_Draw_Char(21, 10, 'R', &Font24, k.background, k.foreground);
        const View expected = expected_picture(start, Font24, {{'R', 21, 10}}, k.background, k.foreground);
        EXPECT_EQ(differences(expected, read_view()), "")
            << "background " << k.background << " foreground " << k.foreground;
    }
}

TEST_F(TextTest, StringsWrapByLineThenByBottom) {
    struct Case {
        const char* text;
        int x, y;
        std::vector<Placed> cells;
    };
    const Case cases[] = {
        // The first character wraps too; each later one wraps again.
        {"ABC", 240, 0, {{'A', 240, 24}, {'B', 240, 48}, {'C', 240, 72}}},
        // Pushed back to row 100 and one cell on; the bottom rows are clipped.
        {"ABC", 0, 100, {{'A', 17, 100}, {'B', 51, 100}, {'C', 85, 100}}},
        // Line wrap then bottom wrap: C, D and E all over B.
        {"ABCDE", 200, 90, {{'A', 200, 90}, {'B', 217, 90}, {'C', 217, 90}, {'D', 217, 90}, {'E', 217, 90}}},
        // A fits exactly (233 + 17 = 250), B does not.
        {"AB", 233, 0, {{'A', 233, 0}, {'B', 233, 24}}},
        // Fits on its line: no wrap at all.
        {"KORVALINE",
         60,
         95,
         {{'K', 60, 95},
          {'O', 77, 95},
          {'R', 94, 95},
          {'V', 111, 95},
          {'A', 128, 95},
          {'L', 145, 95},
          {'I', 162, 95},
          {'N', 179, 95},
          {'E', 196, 95}}},
    };
    for (const Case& k : cases) {
        Gui_Clear(255);
        const View white = read_view();
        Gui_Draw_Str(k.x, k.y, k.text, &Font24, kTransparent, 0);
        const View expected = expected_picture(white, Font24, k.cells, kTransparent, 0);
        EXPECT_EQ(differences(expected, read_view()), "") << k.text << " from (" << k.x << ", " << k.y << ")";
    }
}

// Rows of two bytes, of which the second carries three pixels and five
// padding bits: a table with every bit set must draw exactly 11 columns.
TEST_F(TextTest, ElevenPixelRowsReadTwoBytesAndSkipPadding) {
    std::vector<std::uint8_t> table(kGlyphCount * 32, 0);
    const std::size_t glyph = ('#' - kFirstCode) * 32;
    for (int row = 0; row < 16; ++row) {
        table[glyph + 2 * row] = row % 2 ? 0xAA : 0x55;
        table[glyph + 2 * row + 1] = row % 2 ? 0xBF : 0x5F;  // columns 8 to 10, then padding set
    }
    const BitmapFont font{table.data(), 11, 16};
    Gui_Draw_Char(30, 20, '#', &font, 1, 0);
    const View v = read_view();
    for (int row = 0; row < 16; ++row) {
        std::string drawn;
        for (int column = -1; column <= 12; ++column)
            drawn += v.black[(20 + row) * kViewWidth + 30 + column] ? '#' : '.';
        EXPECT_EQ(drawn, row % 2 ? ".#.#.#.#.#.#.." : "..#.#.#.#.#...") << "row " << row;
    }
}

TEST_F(TextTest, NumbersDrawTheirDecimalDigits) {
    struct Case {
        std::int32_t number;
        const char* text;
    };
    const Case cases[] = {
        {1234567890, "1234567890"},
        {10, "10"},
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {-305, "-305"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const Case& k : cases) {
        Gui_Clear(255);
        const View white = read_view();
        Gui_Draw_Num(5, 30, k.number, &Font12, kTransparent, 0);
        std::vector<Placed> cells;
        for (int i = 0; k.text[i] != '\0'; ++i) cells.push_back({k.text[i], 5 + 7 * i, 30});
        const View expected = expected_picture(white, Font12, cells, kTransparent, 0);
        EXPECT_EQ(differences(expected, read_view()), "") << k.number;
    }
}

TEST_F(TextTest, TimeCellsSitAtTheirPositionsInEveryFont) {
    struct Case {
        const BitmapFont* font;
        std::array<int, 8> positions;
    };
    const Case cases[] = {
        {&Font8, {0, 5, 8, 12, 17, 21, 25, 30}},     {&Font12, {0, 7, 11, 17, 24, 30, 35, 42}},
        {&Font16, {0, 11, 18, 27, 38, 47, 55, 66}},  {&Font20, {0, 14, 24, 35, 49, 60, 70, 84}},
        {&Font24, {0, 17, 29, 42, 59, 72, 85, 102}},
    };
    struct Clock {
        std::uint8_t hour, minute, second;
        const char* text;  // the eight characters drawn
    };
    const Clock clocks[] = {{12, 34, 56, "12:34:56"}, {9, 5, 0, "09:05:00"}, {99, 0, 59, "99:00:59"}};
    // An opaque background: each later cell overwrites the overlap of the one before.
    const std::uint16_t backgrounds[] = {kTransparent, 0};
    for (const Case& k : cases)
        for (const Clock& clock : clocks)
            for (std::uint16_t background : backgrounds) {
                Gui_Clear(255);
                const View white = read_view();
                const ClockTime time{{0xA5, 0xA5, 0xA5, 0xA5}, clock.hour, clock.minute, clock.second};
                Gui_draw_time(20, 40, &time, k.font, background, 255);
                std::vector<Placed> cells;
                for (int i = 0; i < 8; ++i) cells.push_back({clock.text[i], 20 + k.positions[i], 40});
                const View expected = expected_picture(white, *k.font, cells, background, 255);
                EXPECT_EQ(differences(expected, read_view()), "")
                    << "width " << k.font->width << " time " << clock.text << " background " << background;
            }
}

TEST_F(TextTest, ClockFieldsOf100OrMoreDrawTwoHyphens) {
    Gui_Clear(255);
    const View white = read_view();
    const ClockTime time{{}, 100, 7, 255};
    Gui_draw_time(3, 3, &time, &Font16, kTransparent, 0);
    std::vector<Placed> cells;
    const std::array<int, 8> positions = {0, 11, 18, 27, 38, 47, 55, 66};
    for (int i = 0; i < 8; ++i) cells.push_back({"--:07:--"[i], 3 + positions[i], 3});
    EXPECT_EQ(differences(expected_picture(white, Font16, cells, kTransparent, 0), read_view()), "");
}

// Codes without a glyph draw as the space glyph (an opaque background still
// fills the cell) and advance the cursor like any other character.
TEST_F(TextTest, CodesWithoutGlyphDrawAsSpace) {
    const std::uint8_t codes[] = {0x01, 0x1F, 0x7F, 0x80, 0xFF};
    for (std::uint8_t code : codes) {
        Gui_Clear(255);
        const View white = read_view();
        const char text[] = {'A', static_cast<char>(code), 'B', '\0'};
        Gui_Draw_Str(10, 10, text, &Font20, 0, 255);
        const View expected = expected_picture(white, Font20, {{'A', 10, 10}, {' ', 24, 10}, {'B', 38, 10}}, 0, 255);
        EXPECT_EQ(differences(expected, read_view()), "") << "code " << int(code);

        Gui_Clear(255);
        Gui_Draw_Char(100, 50, code, &Font8, kTransparent, 0);
        EXPECT_EQ(ink_count(read_view()), 0) << "code " << int(code);
    }
}

}  // namespace

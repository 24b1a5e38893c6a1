// Anti-aliased text, the way a dashboard or a screenshot has it (FreeType and
// DejaVu Sans at 10, 12 and 16 px, black on light grey #D8D8D8), through
// epaper_show's default road: the background comes out white and the strokes
// as a threshold of the original's luminance draws them. The same text on a
// page darkening from left to right keeps its strokes on both halves with
// --levels auto. Text of 10 to 40 px shrunk 1 to 10 times keeps every stroke.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "picture_to_inks.h"

#ifndef EPD_FONT_DIR
#error "the build defines EPD_FONT_DIR"
#endif

namespace {

using epd_pictures::Ink;
using epd_pictures::InkPicture;
using epd_pictures::RgbaPicture;

constexpr int kWidth = epd_pictures::kGlassWidth;
constexpr int kHeight = epd_pictures::kGlassHeight;

// Draws `text` at `px` pixels into `coverage` (width wide), the pen from
// (pen, baseline), with FreeType's anti-aliasing.
void draw_text(FT_Face face, std::vector<float>& coverage, int width, int px, const char* text, int pen, int baseline) {
    const int height = static_cast<int>(coverage.size()) / width;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
    for (const char* c = text; *c; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = pen + g->bitmap_left + static_cast<int>(col);
                const int y = baseline - g->bitmap_top + static_cast<int>(row);
                if (x < 0 || x >= width || y < 0 || y >= height) continue;
                float& a = coverage[static_cast<std::size_t>(y) * width + x];
                a = std::min(1.0f, a + g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col] / 255.0f);
            }
        }
        pen += static_cast<int>(g->advance.x >> 6);
    }
}

// DejaVu Sans, open for the test.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Font() {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Face(library, EPD_FONT_DIR "/DejaVuSans.ttf", 0, &face), 0);
    }
    ~Font() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
};

// Coverage (0..1) of each pixel by the text: lines of DejaVu Sans at 16, 12
// and 10 px, rendered by FreeType with its anti-aliasing.
std::vector<float> text_coverage() {
    std::vector<float> coverage(static_cast<std::size_t>(kWidth) * kHeight, 0.0f);
    const Font font;
    struct Line {
        int px;
        const char* text;
    };
    const Line lines[] = {{16, "Living room 21.5 C"}, {16, "Outside 7.2 C  rain"}, {12, "Humidity 48 %  Wind 3 m/s"},
                          {12, "Next train 12:45 (platform 2)"}, {10, "Battery 87 %  updated 09:12:33"},
                          {10, "Sunrise 07:58  sunset 16:21  UV 1"}};
    int baseline = 2;
    for (const Line& line : lines) {
        baseline += line.px + 3;
        draw_text(font.face, coverage, kWidth, line.px, line.text, 4, baseline);
    }
    return coverage;
}

// The text in black over a background of grey `background(x)`, blended in
// sRGB-encoded values as a renderer does.
RgbaPicture on_background(const std::vector<float>& coverage, const std::function<int(int)>& background,
                          int width = kWidth) {
    const int height = static_cast<int>(coverage.size()) / width;
    RgbaPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float a = coverage[static_cast<std::size_t>(y) * width + x];
            const auto v = static_cast<std::uint8_t>(std::lround(background(x) * (1.0f - a)));
            picture.rgba.insert(picture.rgba.end(), {v, v, v, 255});
        }
    }
    return picture;
}

// CIELAB lightness of an 8-bit grey.
double lightness(int code) {
    const double y = epd_pictures::srgb_to_linear(static_cast<std::uint8_t>(code));
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389 / 27;
}

struct Tally {
    int background = 0, background_inked = 0;
    int text = 0, text_matching = 0;
    int cores = 0, cores_black = 0;  // pixels covered nine tenths or more by a stroke
};

// Background: pixels the text does not touch. Text: the others, each meant
// to be black when its lightness is below half its background's (a 50%
// threshold of the original's luminance between the ink and the paper).
Tally tally(const std::vector<float>& coverage, const RgbaPicture& picture, const InkPicture& glass, int from_x,
            int to_x, const std::function<int(int)>& background) {
    Tally t;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = from_x; x < to_x; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            const Ink ink = glass.inks[i];
            if (coverage[i] == 0.0f) {
                ++t.background;
                t.background_inked += ink != Ink::White;
                continue;
            }
            ++t.text;
            const bool dark = lightness(picture.rgba[4 * i]) < lightness(background(x)) / 2;
            t.text_matching += (ink == Ink::Black) == dark && ink != Ink::Red;
            if (coverage[i] >= 0.9f) {
                ++t.cores;
                t.cores_black += ink == Ink::Black;
            }
        }
    }
    return t;
}

TEST(TextLegibility, DashboardTextOnLightGreyComesOutOnWhiteWithItsStrokes) {
    const std::vector<float> coverage = text_coverage();
    const auto grey = [](int) { return 0xD8; };
    const RgbaPicture picture = on_background(coverage, grey);
    epd_pictures::InkChoice choice;
    const InkPicture glass = epd_pictures::picture_to_inks(picture, {}, &choice);
    EXPECT_EQ(choice.kind, epd_pictures::PictureKind::Graphics);
    EXPECT_EQ(choice.dither, epd_pictures::Dither::None);
    EXPECT_TRUE(choice.levels);
    const Tally t = tally(coverage, picture, glass, 0, kWidth, grey);
    ASSERT_GT(t.text, 2000) << "the text was not rendered";
    EXPECT_LE(t.background_inked, t.background / 200) << t.background_inked << " of " << t.background;
    EXPECT_GE(t.text_matching, t.text * 97 / 100) << t.text_matching << " of " << t.text;

    // Today's diffusion, for contrast, specks the grey background.
    const InkPicture diffused =
        epd_pictures::picture_to_inks(picture, {0, epd_pictures::Fit::Contain, epd_pictures::Dither::Diffusion});
    EXPECT_GT(tally(coverage, picture, diffused, 0, kWidth, grey).background_inked, t.background / 10);
}

TEST(TextLegibility, APageDarkeningFromLeftToRightKeepsItsStrokesOnBothHalvesWithLevelsAuto) {
    const std::vector<float> coverage = text_coverage();
    const auto page = [](int x) { return 0xE0 - (0xE0 - 0x78) * x / (kWidth - 1); };
    const RgbaPicture picture = on_background(coverage, page);
    epd_pictures::ShowSettings settings;
    settings.levels = epd_pictures::Levels::Auto;
    const InkPicture glass = epd_pictures::picture_to_inks(picture, settings);
    for (const auto& [from, to] : {std::pair{0, kWidth / 2}, {kWidth / 2, kWidth}}) {
        const Tally t = tally(coverage, picture, glass, from, to, page);
        ASSERT_GT(t.cores, 100);
        EXPECT_GE(t.cores_black, t.cores * 95 / 100) << "x " << from << " to " << to;
        // The paper, a mid grey on the right, stays white.
        EXPECT_LE(t.background_inked, t.background / 200) << "x " << from << " to " << to;
    }
}

// Text of 10 to 40 px on the light grey, in pictures 1 to 10 times the
// glass's size: wherever a glyph's pixels lie (covered half or more) the glass
// has black within one pixel, a glass pixel the strokes cover nine tenths or
// more is black, and the grey around the text stays white.
struct Shrunk {
    int px;
    int scale;
};

void PrintTo(const Shrunk& s, std::ostream* os) { *os << s.px << " px shrunk " << s.scale << " times"; }

class ShrunkText : public testing::TestWithParam<Shrunk> {};

TEST_P(ShrunkText, KeepsEveryStrokeWithSolidCoresOnAWhiteBackground) {
    const auto [px, scale] = GetParam();
    const int width = kWidth * scale;
    const int height = kHeight * scale;
    std::vector<float> coverage(static_cast<std::size_t>(width) * height, 0.0f);
    {
        const Font font;
        for (int baseline = px + 2; baseline + px / 3 < height; baseline += px * 3 / 2)
            draw_text(font.face, coverage, width, px, "Rail 12:45 (platform 2) Wind 3 m/s gjqy", 2, baseline);
    }
    const auto grey = [](int) { return 0xD8; };
    const InkPicture glass = epd_pictures::picture_to_inks(on_background(coverage, grey, width), {});

    // What lies under glass pixel (x, y): the most a pixel there is covered,
    // and the mean.
    const auto under = [&](int gx, int gy, float& most, float& mean) {
        most = 0;
        double sum = 0;
        for (int y = gy * scale; y < (gy + 1) * scale; ++y) {
            for (int x = gx * scale; x < (gx + 1) * scale; ++x) {
                const float a = coverage[static_cast<std::size_t>(y) * width + x];
                most = std::max(most, a);
                sum += a;
            }
        }
        mean = static_cast<float>(sum / (scale * scale));
    };
    std::vector<float> most(static_cast<std::size_t>(kWidth) * kHeight), mean(most.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) under(x, y, most[static_cast<std::size_t>(y) * kWidth + x], mean[static_cast<std::size_t>(y) * kWidth + x]);
    const auto around = [&](int x, int y, const std::function<bool(std::size_t)>& test) {
        for (int ny = std::max(0, y - 1); ny <= std::min(kHeight - 1, y + 1); ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(kWidth - 1, x + 1); ++nx)
                if (test(static_cast<std::size_t>(ny) * kWidth + nx)) return true;
        return false;
    };
    int strokes = 0, strokes_kept = 0, cores = 0, cores_black = 0, background = 0, background_inked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            if (most[i] >= 0.5f) {
                ++strokes;
                strokes_kept += around(x, y, [&](std::size_t n) { return glass.inks[n] == Ink::Black; });
            }
            if (mean[i] >= 0.9f) {
                ++cores;
                cores_black += glass.inks[i] == Ink::Black;
            }
            if (!around(x, y, [&](std::size_t n) { return most[n] > 0; })) {
                ++background;
                background_inked += glass.inks[i] != Ink::White;
            }
        }
    }
    ASSERT_GT(strokes, 100) << "the text was not rendered";
    EXPECT_EQ(strokes_kept, strokes);
    EXPECT_EQ(cores_black, cores);
    EXPECT_LE(background_inked, background / 200) << background_inked << " of " << background;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShrunkText,
                         testing::Values(Shrunk{10, 1}, Shrunk{16, 1}, Shrunk{40, 1}, Shrunk{10, 2}, Shrunk{24, 2},
                                         Shrunk{40, 2}, Shrunk{16, 3}, Shrunk{40, 3}, Shrunk{24, 4}, Shrunk{10, 5},
                                         Shrunk{40, 5}, Shrunk{16, 7}, Shrunk{40, 7}, Shrunk{24, 10}, Shrunk{40, 10}),
                         [](const testing::TestParamInfo<Shrunk>& info) {
                             return std::to_string(info.param.px) + "px_x" + std::to_string(info.param.scale);
                         });

}  // namespace

// The program's road from a file to the glass (picture_glass and
// picture_file_glass): whichever way a PNG's rows go, into the fit as they
// are inflated or into a whole picture first, the glass, the choice and any
// failure are those of load_picture and picture_to_inks.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "picture_file.h"
#include "picture_to_inks.h"
#include "png_maker.h"
#include "test_files.h"

namespace {

using epd_pictures::Dither;
using epd_pictures::Fit;
using epd_pictures::Inks;
using epd_pictures::Levels;
using epd_pictures::RgbaPicture;
using epd_pictures::ShowSettings;

// Smooth colour with grain, and, where `alpha`, clear, half-clear and opaque
// pixels: every row differs, and a colour key finds clear pixels.
RgbaPicture photo(int width, int height, bool alpha) {
    RgbaPicture picture{width, height, {}};
    unsigned state = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const double grain = static_cast<int>(state >> 28) - 8;
            const auto at = [&](double v) { return static_cast<std::uint8_t>(std::fmax(0, std::fmin(255, v + grain))); };
            picture.rgba.push_back(at(30 + 200.0 * x / width + 30 * std::sin(y / 7.0)));
            picture.rgba.push_back(at(50 + 180.0 * y / height));
            picture.rgba.push_back(at(220 - 150.0 * (x + y) / (width + height)));
            picture.rgba.push_back(!alpha ? 255 : (x + 2 * y) % 5 == 0 ? 0 : (x + y) % 3 == 0 ? 128 : 255);
        }
    }
    return picture;
}

std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = epd_test::tmp_dir() + name;
    EXPECT_TRUE(png_test::write_bytes(path, bytes)) << path;
    return path;
}

// The glass and choice the two calls give, or their failure.
struct Road {
    bool ok = false;
    std::string error;
    epd_pictures::InkPicture glass;
    epd_pictures::InkChoice choice;
    int stored_width = 0;
    int stored_height = 0;
};

Road two_calls(const std::vector<std::uint8_t>& bytes, const ShowSettings& settings) {
    Road road;
    epd_pictures::LoadedPicture loaded;
    road.ok = epd_pictures::load_picture(bytes, settings, loaded, road.error);
    if (road.ok) {
        road.glass = epd_pictures::picture_to_inks(loaded.picture, settings, &road.choice);
        road.stored_width = loaded.stored_width;
        road.stored_height = loaded.stored_height;
    }
    return road;
}

Road of(bool ok, std::string error, const epd_pictures::PictureGlass& shown) {
    Road road{ok, std::move(error), shown.glass, shown.choice, shown.loaded.stored_width, shown.loaded.stored_height};
    if (ok) {
        EXPECT_EQ(shown.loaded.format, epd_pictures::PictureFormat::Png);
    }
    return road;
}

Road from_bytes(const std::vector<std::uint8_t>& bytes, const ShowSettings& settings) {
    epd_pictures::PictureGlass shown;
    std::string error;
    const bool ok = epd_pictures::picture_glass(bytes, settings, shown, error);
    return of(ok, error, shown);
}

Road from_file(const std::string& path, const ShowSettings& settings) {
    epd_pictures::PictureGlass shown;
    std::string error;
    const bool ok = epd_pictures::picture_file_glass(path, settings, shown, error);
    return of(ok, error, shown);
}

void expect_same(const Road& got, const Road& want, const std::string& what) {
    ASSERT_EQ(got.ok, want.ok) << what << ": " << got.error << " / " << want.error;
    EXPECT_EQ(got.error, want.error) << what;
    if (!want.ok) return;
    EXPECT_TRUE(got.glass == want.glass) << what;
    EXPECT_EQ(got.choice.kind, want.choice.kind) << what;
    EXPECT_EQ(got.choice.dither, want.choice.dither) << what;
    EXPECT_EQ(got.choice.levels, want.choice.levels) << what;
    EXPECT_EQ(got.choice.as_is, want.choice.as_is) << what;
    EXPECT_EQ(got.stored_width, want.stored_width) << what;
    EXPECT_EQ(got.stored_height, want.stored_height) << what;
}

const ShowSettings kSettings[] = {
    {},
    {180, Fit::Cover, Dither::Diffusion},
    {90, Fit::Stretch, Dither::Atkinson},
    {270, Fit::Contain, Dither::Ordered, Levels::Auto, 30, Inks::Bw},
    {0, Fit::Cover, Dither::None, Levels::None, -40},
};

std::string name_of(const png_test::PngFormat& format) {
    return std::string(format.name) + std::to_string(format.depth) + (format.interlaced ? "_interlaced" : "");
}

class EveryKind : public testing::TestWithParam<png_test::PngFormat> {};

TEST_P(EveryKind, GivesTheGlassOfTheWholePicturesRoad) {
    const png_test::PngFormat& format = GetParam();
    // Taller than the blocks the rows come in; the glass's size either way
    // round (a three-ink glass is kept as it is); tall and thin; one pixel.
    for (const auto& [width, height] :
         {std::pair{300, 200}, std::pair{250, 122}, std::pair{122, 250}, std::pair{40, 700}, std::pair{1, 1}}) {
        // A palette or a colour key needs a picture of few colours.
        const RgbaPicture picture = format.colour_type == PNG_COLOR_TYPE_PALETTE || format.transparency
                                        ? png_test::ink_pattern(width, height)
                                        : photo(width, height, png_test::keeps_transparency(format));
        const std::vector<std::uint8_t> bytes = png_test::encode_png(picture, format);
        ASSERT_FALSE(bytes.empty()) << width << " x " << height;
        const std::string path = write_file("glass-" + name_of(format) + ".png", bytes);
        for (const ShowSettings& settings : kSettings) {
            const std::string what = std::to_string(width) + " x " + std::to_string(height) + ", turned " +
                                     std::to_string(settings.rotation) + ", fit " +
                                     std::string(epd_pictures::fit_name(settings.fit));
            const Road want = two_calls(bytes, settings);
            ASSERT_TRUE(want.ok) << what << ": " << want.error;
            expect_same(from_bytes(bytes, settings), want, what + ", from memory");
            expect_same(from_file(path, settings), want, what + ", from the file");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Png, EveryKind, testing::ValuesIn(png_test::every_format()),
                         [](const testing::TestParamInfo<png_test::PngFormat>& info) { return name_of(info.param); });

TEST(PictureGlass, ABrokenPngFailsForTheSameReason) {
    const png_test::PngFormat rgb{"rgb", PNG_COLOR_TYPE_RGB, 8, false, false};
    const std::vector<std::uint8_t> good = png_test::encode_png(photo(300, 200, false), rgb);
    ASSERT_FALSE(good.empty());
    std::vector<std::vector<std::uint8_t>> broken = {{good.begin(), good.begin() + 8},
                                                     png_test::png_header_only(20000, 20000),
                                                     png_test::png_header_only(300, 200)};
    for (std::size_t cut : {std::size_t{40}, good.size() / 3, good.size() - 13, good.size() - 1})
        broken.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t at : {std::size_t{60}, good.size() / 2, good.size() - 20}) {
        std::vector<std::uint8_t> corrupt = good;
        corrupt[at] ^= 0x55;  // in the pixel data: a CRC no longer matches
        broken.push_back(corrupt);
    }
    for (std::size_t i = 0; i < broken.size(); ++i) {
        const std::string what = "broken file " + std::to_string(i);
        const Road want = two_calls(broken[i], {});
        ASSERT_FALSE(want.ok) << what;
        ASSERT_FALSE(want.error.empty()) << what;
        expect_same(from_bytes(broken[i], {}), want, what + ", from memory");
        expect_same(from_file(write_file("broken.png", broken[i]), {}), want, what + ", from the file");
    }
}

// A PNG the fit takes by rows needs no budget whatever its size; one turned
// a quarter, which the fit reads by columns and so keeps whole, is held to
// the budget before a row is inflated, as a picture decoded whole is.
TEST(PictureGlass, APngKeptWholeForAQuarterTurnIsHeldToTheMemoryBudget) {
    const std::string path = epd_test::fresh_dir("glass_quarter_turn") + ".png";
    ASSERT_TRUE(png_test::write_flat_png(path, 6000, 6000, false));  // 144 MB as RGBA, over 128 MiB
    for (const int rotation : {0, 180, 90, 270}) {
        SCOPED_TRACE(rotation);
        ShowSettings settings;
        settings.rotation = rotation;
        epd_pictures::PictureGlass shown;
        std::string error;
        const bool ok = epd_pictures::picture_file_glass(path, settings, shown, error);
        if (rotation % 180 == 0) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "picture needs too much memory: 138 MiB to decode (at most 128 MiB); shrink it to at "
                             "most 33 megapixels");
        }
    }
}

}  // namespace

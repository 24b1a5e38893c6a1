// libepaper's pictures and canvas: loading as epaper_show loads, portrait
// turned for the glass, shapes and text at the pixels given.
#include <gtest/gtest.h>

#include <string>

#include <epaper/epaper.hpp>

#include "png_maker.h"
#include "test_files.h"

namespace {

using epaper::Canvas;
using epaper::ErrorKind;
using epaper::Ink;
using epaper::Orientation;
using epaper::Picture;

const png_test::PngFormat kRgb8{"rgb8", 2, 8, false, false};  // PNG_COLOR_TYPE_RGB

// An RGBA picture of the inks of `picture`, as a file would hold it.
epd_pictures::RgbaPicture rgba_of(const Picture& picture) {
    epd_pictures::RgbaPicture rgba;
    rgba.width = picture.width();
    rgba.height = picture.height();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const Ink ink = picture.at(x, y);
            const std::uint8_t r = ink == Ink::Black ? 0 : 255, g = ink == Ink::White ? 255 : 0;
            rgba.rgba.insert(rgba.rgba.end(), {r, g, g, 255});
        }
    return rgba;
}

Picture pattern(Orientation orientation) {
    Picture picture(orientation);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.set(x, y, static_cast<Ink>((x * 7 + y * 3 + x * y) % 3));
    return picture;
}

TEST(LibepaperPicture, AnInkPictureFileIsKeptPixelForPixelInEitherOrientation) {
    for (const Orientation orientation : {Orientation::Landscape, Orientation::Portrait}) {
        const Picture source = pattern(orientation);
        const std::string path = epd_test::tmp_dir() + "inks.png";
        ASSERT_TRUE(png_test::write_bytes(path, png_test::encode_png(rgba_of(source), kRgb8)));
        EXPECT_EQ(Picture::load(path, orientation), source);
        // The same file turned a half turn is the source turned.
        const Picture turned = Picture::load(path, orientation, {.rotate = 180});
        EXPECT_EQ(turned.at(0, 0), source.at(source.width() - 1, source.height() - 1));
    }
}

TEST(LibepaperPicture, PortraitIsTheLandscapeGlassTurnedAQuarter) {
    Picture portrait(Orientation::Portrait);
    portrait.set(0, 0, Ink::Red);
    portrait.set(121, 249, Ink::Black);
    const std::vector<Ink> glass = portrait.glass();
    EXPECT_EQ(glass[epaper::kGlassWidth - 1], Ink::Red);              // top right
    EXPECT_EQ(glass[static_cast<std::size_t>(121) * 250], Ink::Black);  // bottom left
}

TEST(LibepaperPicture, RefusesFilesThatAreNotPicturesAndPointsOffThePicture) {
    const std::string missing = epd_test::tmp_dir() + "missing.png";
    try {
        (void)Picture::load(missing);
        FAIL() << "no error";
    } catch (const epaper::Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::BadPicture);
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos);
    }
    const std::vector<std::uint8_t> huge = png_test::png_header_only(20000, 10);
    EXPECT_THROW((void)Picture::load_png(huge), epaper::Error);
    EXPECT_THROW((void)Picture::load_png({}, Orientation::Landscape, {.rotate = 45}), epaper::Error);
    Picture picture;
    EXPECT_THROW((void)picture.at(250, 0), epaper::Error);
    EXPECT_THROW(picture.set(0, -1, Ink::Black), epaper::Error);
}

// What a canvas call left: the inked pixels' bounding box and count.
struct Marks {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
    bool operator==(const Marks&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Marks& m) {
    return out << m.count << " pixels in (" << m.left << ", " << m.top << ")-(" << m.right << ", " << m.bottom << ")";
}
Marks marks(const Picture& picture, Ink ink) {
    Marks m;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.at(x, y) == ink) {
                m.left = std::min(m.left, x), m.top = std::min(m.top, y);
                m.right = std::max(m.right, x), m.bottom = std::max(m.bottom, y);
                ++m.count;
            }
    return m;
}

TEST(LibepaperCanvas, ShapesLandOnTheirPixelsInBothOrientationsAndClipAtTheEdges) {
    for (const Orientation orientation : {Orientation::Landscape, Orientation::Portrait}) {
        SCOPED_TRACE(orientation == Orientation::Landscape ? "landscape" : "portrait");
        const int w = orientation == Orientation::Landscape ? 250 : 122;
        const int h = orientation == Orientation::Landscape ? 122 : 250;
        Picture picture(orientation);
        Canvas canvas(picture);
        canvas.point(0, 0, Ink::Red);
        canvas.point(w - 1, h - 1, Ink::Red);
        EXPECT_EQ(marks(picture, Ink::Red), (Marks{0, 0, w - 1, h - 1, 2}));
        picture.fill(Ink::White);
        canvas.line(3, 5, 3, 14);
        EXPECT_EQ(marks(picture, Ink::Black), (Marks{3, 5, 3, 14, 10}));
        picture.fill(Ink::White);
        canvas.rectangle(w - 10, h - 10, w - 1, h - 1);  // its outline, to the last pixels
        EXPECT_EQ(marks(picture, Ink::Black), (Marks{w - 10, h - 10, w - 1, h - 1, 36}));
        picture.fill(Ink::White);
        canvas.circle(20, 20, 5, Ink::Black, true);
        canvas.circle(20, 20, 2, Ink::White, true);  // white ink takes ink away
        const Marks ring = marks(picture, Ink::Black);
        EXPECT_EQ(picture.at(20, 20), Ink::White);
        EXPECT_EQ(ring.left, 15);
        EXPECT_EQ(ring.right, 25);
        picture.fill(Ink::White);
        canvas.text(1, 2, "8", epaper::Font::Size24);
        const Marks glyph = marks(picture, Ink::Black);
        EXPECT_GE(glyph.left, 1);
        EXPECT_GE(glyph.top, 2);
        EXPECT_LT(glyph.right, 1 + epaper::glyph_size(epaper::Font::Size24).width);
        EXPECT_LT(glyph.bottom, 2 + epaper::glyph_size(epaper::Font::Size24).height);
        EXPECT_GT(glyph.count, 20);
        EXPECT_THROW(canvas.circle(w, 0, 3), epaper::Error);
        EXPECT_THROW(canvas.line(0, 0, 5, 5, Ink::Black, 9), epaper::Error);
    }
}

}  // namespace

// libepaper's pictures and canvas: loading as epaper_show loads, portrait
// turned for the glass, shapes and text at the pixels given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "jpeg_maker.h"
#include "picture_file.h"
#include "picture_to_inks.h"
#include "png_file.h"
#include "png_maker.h"
#include "show_options.h"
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
            // White becomes (255, 255, 255), red (255, 0, 0) and black (0, 0, 0): one value serves
            // as both green and blue, as no ink here differs between them.
            const std::uint8_t r = ink == Ink::Black ? 0 : 255, g = ink == Ink::White ? 255 : 0;
            // Pixels are appended row by row from the top left, so both loops must run y outside
            // and x inside to match the width and height set above.
            rgba.rgba.insert(rgba.rgba.end(), {r, g, g, 255});
        }
    return rgba;
}

// Fills a picture with a fixed, uneven mix of inks, so that a shifted or turned copy is likely to
// differ. The remainder keeps the cast within 0 to 2: row 0 runs 0, 1, 2, 0, row 1 runs 0, 2, 1,
// 0, and row 2 is all 0.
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
        // The source goes out as plain colours and comes back through the loader, so equality
        // below means that neither fitting nor dithering moved or changed a pixel of a picture
        // already in inks and of the right size.
        ASSERT_TRUE(png_test::write_bytes(path, png_test::encode_png(rgba_of(source), kRgb8)));
        EXPECT_EQ(Picture::load(path, orientation), source);
        // The same file turned a half turn is the source turned.
        const Picture turned = Picture::load(path, orientation, {.rotate = 180});
        // A half turn sends (x, y) to (width - 1 - x, height - 1 - y). For portrait the first
        // pixel must therefore be the source's (121, 249), which is ink 1, where the unturned file
        // has ink 0.
        EXPECT_EQ(turned.at(0, 0), source.at(source.width() - 1, source.height() - 1));
    }
}

TEST(LibepaperPicture, PortraitIsTheLandscapeGlassTurnedAQuarter) {
    // Two opposite corners are enough to fix the direction of the quarter turn: a turn the other
    // way would swap their places on the glass.
    Picture portrait(Orientation::Portrait);
    portrait.set(0, 0, Ink::Red);
    portrait.set(121, 249, Ink::Black);
    const std::vector<Ink> glass = portrait.glass();
    // The glass is one row-major vector, 250 inks to a row. Portrait (x, y) lands at column 249 -
    // y of row x, so (0, 0) becomes index 249, the end of row 0.
    EXPECT_EQ(glass[epaper::kGlassWidth - 1], Ink::Red);              // top right
    // By the same rule portrait (121, 249) lands at column 0 of row 121, which is index 121 * 250
    // = 30250.
    EXPECT_EQ(glass[static_cast<std::size_t>(121) * 250], Ink::Black);  // bottom left
}

TEST(LibepaperPicture, RefusesFilesThatAreNotPicturesAndPointsOffThePicture) {
    const std::string missing = epd_test::tmp_dir() + "missing.png";
    try {
        (void)Picture::load(missing);
        FAIL() << "no error";
    } catch (const epaper::Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::BadPicture);
        // The message must name the file, so that a caller who prints only what() still tells the
        // user which picture failed.
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos);
    }
    const std::vector<std::uint8_t> huge = png_test::png_header_only(20000, 10);
    EXPECT_THROW((void)Picture::load_png(huge), epaper::Error);
    EXPECT_THROW((void)Picture::load_png({}, Orientation::Landscape, {.rotate = 45}), epaper::Error);
    Picture picture;
    // Coordinates count from 0, so column 250 is off the picture in either orientation, and row -1
    // below is just above its top. Both reading and writing must throw rather than clamp or wrap.
    EXPECT_THROW((void)picture.at(250, 0), epaper::Error);
    EXPECT_THROW(picture.set(0, -1, Ink::Black), epaper::Error);
}

// A photo-like picture: smooth colour ramps over the whole frame.
epd_pictures::RgbaPicture ramps(int width, int height) {
    // Red grows with x and green with y, from 0 to exactly 255 at the last column and row.
    // Dividing by width - 1 and height - 1 needs both sizes to be at least 2. At width 300, x =
    // 150 gives 255 * 150 / 299 = 127. Blue wraps at 256, which adds sharp steps among the ramps.
    epd_pictures::RgbaPicture rgba;
    rgba.width = width;
    rgba.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.rgba.insert(rgba.rgba.end(), {static_cast<std::uint8_t>(255 * x / (width - 1)),
                                               static_cast<std::uint8_t>(255 * y / (height - 1)),
                                               static_cast<std::uint8_t>((x * y) % 256), 255});
    return rgba;
}

// A chart-like picture: three flat grey bands and a dark red bar.
epd_pictures::RgbaPicture bands(int width, int height) {
    epd_pictures::RgbaPicture rgba;
    rgba.width = width;
    rgba.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer thirds set the bands: at height 300, rows 0 to 99 are 90, rows 100 to 199
            // are 140 and the rest are 200.
            const std::uint8_t grey = y < height / 3 ? 90 : y < 2 * height / 3 ? 140 : 200;
            // Both ends are excluded, so the bar is 19 columns wide: at width 400 it covers x =
            // 201 to 219, across all three bands.
            const bool bar = x > width / 2 && x < width / 2 + 20;
            rgba.rgba.insert(rgba.rgba.end(), {bar ? std::uint8_t{150} : grey, bar ? std::uint8_t{30} : grey,
                                               bar ? std::uint8_t{30} : grey, 255});
        }
    return rgba;
}

// The glass epaper_show shows for `path` with `settings`: its own loading and road.
std::vector<Ink> show_glass(const std::string& path, const epd_show::ShowSettings& settings) {
    epd_show::LoadedPicture loaded;
    std::string reason;
    // EXPECT and not ASSERT, because googletest's fatal assertions return without a value and so
    // can't be used in a function that returns one. After a failed load the function goes on with
    // whatever the picture holds.
    EXPECT_TRUE(epd_show::load_picture_file(path, settings, loaded, reason)) << reason;
    const epd_show::InkPicture glass = epd_show::picture_to_inks(loaded.picture, settings);
    std::vector<Ink> inks;
    // The inks are carried over by number, so the comparison relies on both Ink enums giving the
    // same values to the same colours.
    for (const epd_pictures::Ink ink : glass.inks) inks.push_back(static_cast<Ink>(ink));
    return inks;
}

// One set of options written twice, once for each interface. The two halves must say the same
// thing, or the test compares glasses made with different options.
struct OptionCase {
    const char* name;
    epaper::LoadOptions options;
    epd_show::ShowSettings settings;  // epaper_show's for the same command line
};

// Each option of epaper_show, through Picture::load, gives the glass
// epaper_show shows for the same file and options, for a PNG and a JPEG
// with an EXIF orientation, a photo and a chart.
TEST(LibepaperPicture, LoadsAsEpaperShowDoesWithEveryOption) {
    using epaper::Dither;
    using epaper::Fit;
    using epaper::Inks;
    using epaper::Levels;
    namespace show = epd_show;
    // The names differ in places: rotate is rotation on the other side, and Levels::Stretch pairs
    // with Levels::Auto. An empty pair of braces leaves both sides at their own defaults, so the
    // first case also checks that those defaults agree.
    const OptionCase cases[] = {
        {"defaults", {}, {}},
        {"turned_cover", {.rotate = 90, .fit = Fit::Cover}, {.rotation = 90, .fit = show::Fit::Cover}},
        {"stretch_270", {.rotate = 270, .fit = Fit::Stretch}, {.rotation = 270, .fit = show::Fit::Stretch}},
        {"diffusion", {.dither = Dither::Diffusion}, {.dither = show::Dither::Diffusion}},
        {"atkinson", {.dither = Dither::Atkinson}, {.dither = show::Dither::Atkinson}},
        {"ordered", {.dither = Dither::Ordered}, {.dither = show::Dither::Ordered}},
        {"nearest", {.dither = Dither::None}, {.dither = show::Dither::None}},
        {"levels_stretch", {.levels = Levels::Stretch}, {.levels = show::Levels::Auto}},
        {"levels_none", {.levels = Levels::None}, {.levels = show::Levels::None}},
        {"contrast", {.contrast = 60}, {.contrast = 60}},
        {"flat", {.dither = Dither::Ordered, .contrast = -100}, {.dither = show::Dither::Ordered, .contrast = -100}},
        {"black_and_white", {.inks = Inks::BlackWhite}, {.inks = show::Inks::Bw}},
    };
    const std::string dir = epd_test::tmp_dir();
    jpeg_test::JpegOptions oriented;
    // EXIF orientation 6 asks the reader to turn the stored picture a quarter clockwise, so the
    // 200 x 300 ramps below should be treated as 300 x 200. A loader that ignored the tag would
    // fit a different shape.
    oriented.orientation = 6;
    const std::pair<std::string, std::vector<std::uint8_t>> files[] = {
        {dir + "ramps.png", png_test::encode_png(ramps(300, 200), kRgb8)},
        {dir + "bands.png", png_test::encode_png(bands(400, 300), kRgb8)},
        {dir + "ramps.jpg", jpeg_test::encode_jpeg(ramps(200, 300), oriented)},
        {dir + "bands.jpg", jpeg_test::encode_jpeg(bands(900, 700))},  // decoded at a DCT scale
    };
    for (const auto& [path, bytes] : files) {
        // Stops here if the encoder produced nothing, since an empty file would make the
        // comparisons below fail for the wrong reason.
        ASSERT_FALSE(bytes.empty()) << path;
        ASSERT_TRUE(png_test::write_bytes(path, bytes)) << path;
        for (const OptionCase& c : cases) {
            SCOPED_TRACE(path + ", " + c.name);
            const Picture loaded = Picture::load(path, Orientation::Landscape, c.options);
            const std::vector<Ink> expected = show_glass(path, c.settings);
            EXPECT_EQ(loaded.glass(), expected);
            // Loading from memory has no file name to go by, so equality shows that the result
            // depends on the bytes alone.
            EXPECT_EQ(Picture::load_bytes(bytes, Orientation::Landscape, c.options), loaded);
            if (c.options.inks == Inks::BlackWhite) {
                EXPECT_FALSE(loaded.has_red());
            }
            // Portrait: the picture fitted to the glass turned a quarter.
            epd_show::ShowSettings turned = c.settings;
            // A portrait glass is the landscape glass turned a quarter, so the same picture is had
            // by adding 90 to the rotation. The remainder keeps it in range: 0 becomes 90, and 270
            // becomes 360 and then 0.
            turned.rotation = (turned.rotation + 90) % 360;
            EXPECT_EQ(Picture::load(path, Orientation::Portrait, c.options).glass(), show_glass(path, turned));
        }
    }
    // The options change the glass: the photo's default (diffusion) has red
    // and differs from its nearest-ink glass.
    const Picture photo = Picture::load(dir + "ramps.png");
    // The comparisons in the loop would also hold if both sides ignored their options. These two
    // checks on one file show that red is really used and that the dither setting changes the
    // picture.
    EXPECT_TRUE(photo.has_red());
    EXPECT_NE(photo, Picture::load(dir + "ramps.png", Orientation::Landscape, {.dither = Dither::None}));
}

TEST(LibepaperPicture, SetsOptionsByEpaperShowsNamesAndRefusesWithItsMessages) {
    using epaper::Dither;
    using epaper::Fit;
    using epaper::Inks;
    using epaper::Levels;
    using epaper::LoadOptions;
    // The values include spellings that are easy to lose in parsing: a leading plus in "+7", the
    // lowest contrast "-100", and "auto", which sets Levels::Stretch.
    const struct {
        const char* name;
        const char* value;
        LoadOptions expected;
    } good[] = {
        {"rotate", "270", {.rotate = 270}},         {"fit", "cover", {.fit = Fit::Cover}},
        {"fit", "stretch", {.fit = Fit::Stretch}},  {"dither", "atkinson", {.dither = Dither::Atkinson}},
        {"dither", "none", {.dither = Dither::None}}, {"dither", "diffusion", {.dither = Dither::Diffusion}},
        {"dither", "ordered", {.dither = Dither::Ordered}}, {"levels", "auto", {.levels = Levels::Stretch}},
        {"levels", "none", {.levels = Levels::None}}, {"contrast", "-100", {.contrast = -100}},
        {"contrast", "+7", {.contrast = 7}},        {"inks", "bw", {.inks = Inks::BlackWhite}},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // Starting from defaults and comparing all six fields shows that setting one option leaves
        // the other five alone.
        LoadOptions options;
        epaper::set_load_option(options, c.name, c.value);
        EXPECT_EQ(options.rotate, c.expected.rotate);
        EXPECT_EQ(options.fit, c.expected.fit);
        EXPECT_EQ(options.dither, c.expected.dither);
        EXPECT_EQ(options.levels, c.expected.levels);
        EXPECT_EQ(options.contrast, c.expected.contrast);
        EXPECT_EQ(options.inks, c.expected.inks);
    }
    // A bad value or name: epaper_show's own line, the options untouched.
    const std::pair<const char*, const char*> bad[] = {{"rotate", "45"},   {"fit", "fill"},  {"dither", "Auto"},
                                                       {"levels", ""},     {"contrast", "101"}, {"contrast", "1e2"},
                                                       {"inks", "red"},    {"gamma", nullptr}};
    for (const auto& [name, given] : bad) {
        // A null value and an empty one are different cases. For "levels" the argument becomes
        // "--levels=", while for "gamma" it is a bare "--gamma". The library call gets an empty
        // string for both.
        const std::string value = given == nullptr ? "" : given;
        SCOPED_TRACE(std::string(name) + "=" + value);
        // An unknown option takes no value on epaper_show's command line.
        const std::string arg = std::string("--") + name + (given == nullptr ? "" : "=" + value);
        // A picture name follows, so that the option is the one thing wrong with the command line
        // and the parser's message is about it.
        const char* args[] = {arg.c_str(), "picture.png"};
        epd_show::ShowOptions parsed;
        std::string show_error;
        // The expected text is taken from the parser itself, not written out here, so a reworded
        // message needs no change in this test as long as both sides still agree.
        ASSERT_FALSE(epd_show::parse_options(args, parsed, show_error));
        // Neither value is a default, so the checks after the call notice a refused option that
        // was half applied and also one that reset the options.
        LoadOptions options{.rotate = 90, .contrast = 5};
        try {
            epaper::set_load_option(options, name, value);
            // Records the failure without leaving the test, so the options are still checked
            // below. FAIL would return at once.
            ADD_FAILURE() << "accepted";
        } catch (const epaper::Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::BadArgument);
            EXPECT_EQ(std::string(error.what()), show_error);
        }
        EXPECT_EQ(options.rotate, 90);
        EXPECT_EQ(options.contrast, 5);
    }
}

TEST(LibepaperPicture, PngHoldsThePicturesInksInThePreviewsColours) {
    for (const Orientation orientation : {Orientation::Landscape, Orientation::Portrait}) {
        const Picture picture = pattern(orientation);
        const std::vector<std::uint8_t> png = picture.png();
        epd_pictures::RgbaPicture read;
        std::string error;
        ASSERT_TRUE(epd_pictures::read_png(std::span<const std::uint8_t>(png), read, &error)) << error;
        ASSERT_EQ(read.width, picture.width());
        ASSERT_EQ(read.height, picture.height());
        // Compares raw colours and not just inks: the file must hold pure black, white and red,
        // fully opaque, with no near shades.
        EXPECT_EQ(read.rgba, rgba_of(picture).rgba);
        // Read back as a picture file, it is the same picture.
        EXPECT_EQ(Picture::load_bytes(png, orientation), picture);
    }
}

TEST(LibepaperPicture, RefusesOptionsOutOfRangeBeforeReadingAndBadFilesWithEpaperShowsReason) {
    const std::string dir = epd_test::tmp_dir();
    // This file must not exist. If loading touched it before checking the options, the error would
    // be BadPicture, so BadArgument below proves the order.
    const std::string missing = dir + "no-such-picture.jpg";
    // One field is wrong in each entry. Rotation is refused at -90 even though it is a multiple of
    // 90, contrast is tried one step past either end, and the casts make enum values that a caller
    // could only reach by number.
    const epaper::LoadOptions bad[] = {
        {.rotate = 45},
        {.rotate = -90},
        {.contrast = 101},
        {.contrast = -101},
        {.dither = static_cast<epaper::Dither>(9)},
        {.levels = static_cast<epaper::Levels>(-1)},
        {.inks = static_cast<epaper::Inks>(2)},
        {.fit = static_cast<epaper::Fit>(3)},
    };
    for (const epaper::LoadOptions& options : bad) {
        try {
            (void)Picture::load(missing, Orientation::Landscape, options);
            ADD_FAILURE() << "no error";
        } catch (const epaper::Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::BadArgument) << error.what();
        }
    }
    // The lower end itself is allowed: -100 loads, where -101 above was refused.
    EXPECT_NO_THROW((void)Picture::load_bytes(png_test::encode_png(ramps(20, 20), kRgb8), Orientation::Landscape,
                                              {.contrast = -100}));

    // A truncated JPEG and a file of neither kind: Error(BadPicture), "FILE: reason" as epaper_show says it.
    std::vector<std::uint8_t> jpeg = jpeg_test::encode_jpeg(ramps(64, 64));
    // Makes sure that the half kept below is at least 100 bytes, so the cut file still begins as a
    // JPEG and isn't refused merely for being almost empty.
    ASSERT_GT(jpeg.size(), 200u);
    jpeg.resize(jpeg.size() / 2);
    const std::pair<std::string, std::vector<std::uint8_t>> files[] = {
        {dir + "cut.jpg", jpeg},
        {dir + "text.png", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& [path, bytes] : files) {
        ASSERT_TRUE(png_test::write_bytes(path, bytes));
        epd_show::LoadedPicture ignored;
        std::string reason;
        // Run first to collect the reason, which the library's message must then repeat after the
        // path and a colon.
        ASSERT_FALSE(epd_show::load_picture_file(path, {}, ignored, reason));
        try {
            (void)Picture::load(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const epaper::Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::BadPicture);
            EXPECT_EQ(std::string(error.what()), path + ": " + reason);
        }
        // Bytes in memory have no path to put in front of the reason, so just the type of the
        // error is checked here.
        EXPECT_THROW((void)Picture::load_bytes(bytes), epaper::Error);
    }
}

// What a canvas call left: the inked pixels' bounding box and count.
struct Marks {
    // The starting box is inside out, so the first pixel found replaces all four sides. A picture
    // without the ink keeps these values and a count of 0, which equals a default Marks. The sides
    // are inclusive.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
    bool operator==(const Marks&) const = default;
};
// Lets googletest print the box and count when a comparison fails, in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Marks& m) {
    return out << m.count << " pixels in (" << m.left << ", " << m.top << ")-(" << m.right << ", " << m.bottom << ")";
}
// Scans the whole picture for one ink, so a stray pixel anywhere widens the box or raises the
// count.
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

// A picture too large to decode whole within the decoding budget (6000 x
// 6000, 144 MB of RGBA) is taken as epaper_show takes it, its rows into the
// fit as they are inflated: from a file and from memory alike.
TEST(LibepaperPicture, LoadsAPictureLargerThanTheDecodingBudgetRowByRow) {
    const std::string path = epd_test::fresh_dir("libepaper_large_png") + ".png";
    ASSERT_TRUE(png_test::write_flat_png(path, 6000, 6000, false));
    const Picture from_file = Picture::load(path);
    // The same file is read back as raw bytes, so both loads get identical input and any
    // difference comes from the route taken.
    const std::string bytes = epd_test::read_file(path);
    const Picture from_memory = Picture::load_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(from_file.glass(), from_memory.glass());
    // Whatever the size of the source, the glass holds 250 * 122 = 30500 inks.
    EXPECT_EQ(from_file.glass().size(), std::size_t{250} * 122);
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
        // A box from corner to corner with a count of 2 leaves room for nothing but the two corner
        // pixels.
        EXPECT_EQ(marks(picture, Ink::Red), (Marks{0, 0, w - 1, h - 1, 2}));
        // The picture is wiped before the next shape, here and below, because marks() can't tell
        // one shape's pixels from another's.
        picture.fill(Ink::White);
        canvas.line(3, 5, 3, 14);
        // Both ends of a line are drawn: rows 5 to 14 are 10 pixels, in black when no ink is
        // given.
        EXPECT_EQ(marks(picture, Ink::Black), (Marks{3, 5, 3, 14, 10}));
        picture.fill(Ink::White);
        canvas.rectangle(w - 10, h - 10, w - 1, h - 1);  // its outline, to the last pixels
        // The outline of a 10 x 10 square has 4 * 10 - 4 = 36 pixels, as the corners are shared. A
        // filled one would have 100.
        EXPECT_EQ(marks(picture, Ink::Black), (Marks{w - 10, h - 10, w - 1, h - 1, 36}));
        picture.fill(Ink::White);
        canvas.circle(20, 20, 5, Ink::Black, true);
        canvas.circle(20, 20, 2, Ink::White, true);  // white ink takes ink away
        // The white disc of radius 2 clears the middle but stays inside the black one of radius 5,
        // so the outer edge is still 20 - 5 = 15 to 20 + 5 = 25.
        const Marks ring = marks(picture, Ink::Black);
        EXPECT_EQ(picture.at(20, 20), Ink::White);
        EXPECT_EQ(ring.left, 15);
        EXPECT_EQ(ring.right, 25);
        picture.fill(Ink::White);
        canvas.text(1, 2, "8", epaper::Font::Size24);
        // The text position is the top left of the character cell. The glyph may leave a margin,
        // so the test asks only that its ink stays within the cell and that there is more than a
        // speck of it.
        const Marks glyph = marks(picture, Ink::Black);
        EXPECT_GE(glyph.left, 1);
        EXPECT_GE(glyph.top, 2);
        EXPECT_LT(glyph.right, 1 + epaper::glyph_size(epaper::Font::Size24).width);
        EXPECT_LT(glyph.bottom, 2 + epaper::glyph_size(epaper::Font::Size24).height);
        EXPECT_GT(glyph.count, 20);
        // A centre at x = w is one column off the picture and is refused, even though part of the
        // circle would reach the last columns.
        EXPECT_THROW(canvas.circle(w, 0, 3), epaper::Error);
        EXPECT_THROW(canvas.line(0, 0, 5, 5, Ink::Black, 9), epaper::Error);
    }
}

}  // namespace

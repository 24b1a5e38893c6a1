// The one PNG reader and writer: every colour type and depth libpng knows
// comes back as the same 8-bit RGBA, bad files are refused with a reason,
// and oversized pictures are refused from their header.
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inks.h"
#include "png_file.h"
#include "test_files.h"

namespace {

using epd_pictures::RgbaPicture;

// A PNG in memory of any colour type, depth and interlace, made with libpng
// directly. `sample(x, y, channel)` gives each stored sample (palette index
// for palette pictures), at the file's depth.
struct PngSpec {
    const char* name;
    int colour_type;
    int depth;
    bool interlaced;
    // Read only when colour_type is palette; encode() ignores it for the other types. It adds
    // alpha values to the palette that leave entry 0 opaque and make entry 1 fully transparent.
    bool palette_transparency;

    // googletest finds this through the argument's type and uses it to show the parameter of a
    // failing case in words rather than as raw bytes.
    friend void PrintTo(const PngSpec& s, std::ostream* os) {
        *os << s.name << " (colour type " << s.colour_type << ", " << s.depth << "-bit"
            << (s.interlaced ? ", interlaced" : "") << (s.palette_transparency ? ", palette transparency" : "") << ")";
    }
};

// libpng's write callback: the pointer handed to png_set_write_fn comes back through
// png_get_io_ptr, so each piece of output lands at the end of encode()'s vector.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Samples stored per pixel, which sets the row width in encode(). A palette picture stores one
// index per pixel, whatever its colours.
int channels(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // palette index
    }
}

// The picture each spec encodes: a 5 x 3 picture whose pixel (x, y) has the
// full-scale sample value max_sample for channel c when (x + y + c) is odd,
// else 0. Palette pictures index a two-entry palette of black and red.
std::vector<std::uint8_t> encode(const PngSpec& spec, int width = 5, int height = 3) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. The empty vector returned is the only sign of
    // failure, so callers check for it before using the bytes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, width, height, spec.depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 0, 0}};
    png_byte alpha[2] = {255, 0};
    if (spec.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 2);
        // Must come before png_write_info, which writes the palette and its transparency ahead of
        // the pixel data.
        if (spec.palette_transparency) png_set_tRNS(png, info, alpha, 2, nullptr);
    }
    png_write_info(png, info);
    // The rows below hold one sample per byte even at depths 1, 2 and 4; libpng packs them into
    // bits while writing.
    if (spec.depth < 8) png_set_packing(png);
    if (spec.depth == 16) png_set_swap(png);  // rows below are little-endian 16-bit samples
    const int n = channels(spec.colour_type);
    const int bytes = spec.depth == 16 ? 2 : 1;
    // Full scale at each depth, such as 15 for 4 bits and 65535 for 16, becomes exactly 255 in 8
    // bits, so expected_rgba() need not know the depth. A palette picture is limited to index 1
    // because the palette has two entries, even at depth 8.
    const unsigned max_sample = spec.colour_type == PNG_COLOR_TYPE_PALETTE ? 1 : (1u << spec.depth) - 1;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * n * bytes));
    // Adam7 takes seven passes, a plain picture one. Every pass must be given all the full rows
    // again; libpng picks the pixels that belong to it.
    for (int pass = 0, passes = png_set_interlace_handling(png); pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < n; ++c) {
                    const unsigned v = (x + y + c) % 2 ? max_sample : 0;
                    // For 16-bit RGB, pixel x = 2, channel 1 starts at byte (2 * 3 + 1) * 2 = 14.
                    const std::size_t at = static_cast<std::size_t>((x * n + c) * bytes);
                    row[at] = static_cast<std::uint8_t>(v & 0xFF);
                    if (bytes == 2) row[at + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What the reader must give for pixel (x, y) of encode(spec).
std::array<std::uint8_t, 4> expected_rgba(const PngSpec& spec, int x, int y) {
    // The same parity rule as in encode(), with full scale already turned into 255. For RGB, pixel
    // (1, 0) has sums 1, 2 and 3, hence 255, 0, 255.
    const auto full = [&](int c) -> std::uint8_t { return (x + y + c) % 2 ? 255 : 0; };
    switch (spec.colour_type) {
        case PNG_COLOR_TYPE_GRAY: return {full(0), full(0), full(0), 255};
        case PNG_COLOR_TYPE_GRAY_ALPHA: return {full(0), full(0), full(0), full(1)};
        case PNG_COLOR_TYPE_RGB: return {full(0), full(1), full(2), 255};
        case PNG_COLOR_TYPE_RGB_ALPHA: return {full(0), full(1), full(2), full(3)};
        default: {
            // An odd sum is index 1, the red entry. With transparency it must read as 255, 0, 0,
            // 0: the colour stays although the alpha is zero.
            const bool red = (x + y) % 2;
            return {static_cast<std::uint8_t>(red ? 255 : 0), 0, 0,
                    static_cast<std::uint8_t>(red && spec.palette_transparency ? 0 : 255)};
        }
    }
}

// The names become test names, so they must be unique and made of letters, digits and underscores.
// BadFilesAreRefusedWithAReason picks rgb8 by its index 8, so a new entry belongs after it or that
// index must change too.
const PngSpec kSpecs[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
    {"grey8_interlaced", PNG_COLOR_TYPE_GRAY, 8, true, false},
    {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
    {"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
    {"rgba16_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
    {"palette2_transparent", PNG_COLOR_TYPE_PALETTE, 2, false, true},
    {"palette8_transparent_interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true},
};

class EveryFormat : public testing::TestWithParam<PngSpec> {};

TEST_P(EveryFormat, ReadsAsEightBitRgba) {
    const PngSpec& spec = GetParam();
    const std::vector<std::uint8_t> file = encode(spec);
    ASSERT_FALSE(file.empty());
    RgbaPicture picture;
    std::string error;
    ASSERT_TRUE(epd_pictures::read_png(file, picture, &error)) << error;
    ASSERT_EQ(picture.width, 5);
    ASSERT_EQ(picture.height, 3);
    // Rows follow each other without padding, which the index (y * 5 + x) * 4 + c below relies on:
    // pixel (2, 1), channel 3 is byte 31.
    ASSERT_EQ(picture.rgba.size(), 5u * 3 * 4);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const auto want = expected_rgba(spec, x, y);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(picture.rgba[static_cast<std::size_t>((y * 5 + x) * 4 + c)],
                          want[static_cast<std::size_t>(c)])
                    << "pixel (" << x << ", " << y << ") channel " << c;
            }
        }
    }
}

// read_png_rows's rows put together, checking that they come in order, each once.
class RowsRead : public epd_pictures::PngRowSink {
public:
    void begin(int width, int height) override {
        ++begins;
        picture.width = width;
        picture.height = height;
    }
    void rows(int first, int count, const std::uint8_t* rgba) override {
        EXPECT_EQ(begins, 1);
        EXPECT_EQ(first, next) << "rows out of order";
        EXPECT_GT(count, 0);
        next = first + count;
        picture.rgba.insert(picture.rgba.end(), rgba, rgba + 4 * std::size_t(picture.width) * count);
    }

    RgbaPicture picture;
    int begins = 0;
    int next = 0;
};

// On a second thread and in turn (one core to run on), from memory and from a file.
TEST_P(EveryFormat, RowByRowFromMemoryAndFromAFileGivesReadPngsPixels) {
    const PngSpec& spec = GetParam();
    // Tall enough for many blocks of rows and for the ring to go round.
    const std::vector<std::uint8_t> file = encode(spec, 37, 150);
    ASSERT_FALSE(file.empty());
    RgbaPicture whole;
    std::string error;
    ASSERT_TRUE(epd_pictures::read_png(file, whole, &error)) << error;
    RowsRead from_memory;
    ASSERT_TRUE(epd_pictures::read_png_rows(file, from_memory, &error)) << error;
    RowsRead in_turn;  // one core to run on
    ASSERT_TRUE(epd_pictures::read_png_rows(file, in_turn, &error, {}, epd_pictures::RowDecoding::InTurn)) << error;
    const std::string path = epd_test::tmp_dir() + "rows-" + spec.name + ".png";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
        ASSERT_EQ(std::fclose(out), 0);
    }
    RowsRead from_file;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(epd_pictures::read_png_rows(in, from_file, &error)) << error;
    std::fclose(in);
    for (const RowsRead* read : {&from_memory, &in_turn, &from_file}) {
        EXPECT_EQ(read->next, whole.height);
        EXPECT_EQ(read->picture.width, whole.width);
        EXPECT_EQ(read->picture.height, whole.height);
        EXPECT_TRUE(read->picture.rgba == whole.rgba);
    }
}

INSTANTIATE_TEST_SUITE_P(Png, EveryFormat, testing::ValuesIn(kSpecs),
                         [](const testing::TestParamInfo<PngSpec>& info) { return std::string(info.param.name); });

TEST(PngFile, WrittenRgbReadsBackAndCarriesItsTexts) {
    const std::string path = epd_test::tmp_dir() + "pictures_round_trip.png";
    std::vector<std::uint8_t> rgb;
    // The inks repeat every 3 pixels while a row has 7, so the second row starts with a different
    // ink and swapped or shifted rows would show.
    for (int i = 0; i < 7 * 2; ++i) {
        const auto ink = epd_pictures::kInkRgb[static_cast<std::size_t>(i % 3)];
        rgb.insert(rgb.end(), {ink.red, ink.green, ink.blue});
    }
    std::string error;
    ASSERT_TRUE(epd_pictures::write_rgb_png(path, 7, 2, rgb, {"the tests", "a comment"}, &error)) << error;
    const std::string bytes = epd_test::read_file(path);
    // Searching the raw bytes works only while the texts are stored uncompressed.
    EXPECT_NE(bytes.find("Software"), std::string::npos);
    EXPECT_NE(bytes.find("a comment"), std::string::npos);

    RgbaPicture picture;
    ASSERT_TRUE(epd_pictures::read_png(path, picture, &error)) << error;
    ASSERT_EQ(picture.width, 7);
    ASSERT_EQ(picture.height, 2);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(picture.rgba[4 * i], rgb[3 * i]);
        EXPECT_EQ(picture.rgba[4 * i + 1], rgb[3 * i + 1]);
        EXPECT_EQ(picture.rgba[4 * i + 2], rgb[3 * i + 2]);
        // The file was written without alpha, so the reader has to fill in opaque.
        EXPECT_EQ(picture.rgba[4 * i + 3], 255);
    }
}

// Pixels that do not compress: a picture of about 3 bytes a pixel in the file.
std::vector<std::uint8_t> noise_rgb(int width, int height) {
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : rgb) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return rgb;
}

TEST(PngFile, WriteFailuresSayWhy) {
    const std::vector<std::uint8_t> rgb(3 * 4 * 4, 0);
    std::string error;
    EXPECT_FALSE(epd_pictures::write_rgb_png("/dev/full", 4, 4, rgb, {}, &error));
    EXPECT_EQ(error, std::strerror(ENOSPC));
    EXPECT_FALSE(epd_pictures::write_rgb_png(epd_test::tmp_dir() + "no/such/dir/x.png", 4, 4, rgb, {}, &error));
    EXPECT_EQ(error, std::strerror(ENOENT));
    EXPECT_FALSE(epd_pictures::write_rgb_png(epd_test::tmp_dir() + "short.png", 4, 5, rgb, {}, &error));
    EXPECT_EQ(error, "bad picture size");
    // A picture too large to wait in the stream's buffer until the end fails
    // while it is encoded, and says the same.
    const std::vector<std::uint8_t> noise = noise_rgb(200, 200);
    EXPECT_FALSE(epd_pictures::write_rgb_png("/dev/full", 200, 200, noise, {}, &error));
    EXPECT_EQ(error, std::strerror(ENOSPC));
}

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file-size limit for the test's own writes, with SIGXFSZ ignored so that a
// write past it fails with EFBIG; both restored at the end of the scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        before_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, before_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, before_signal_);
    }

  private:
    rlimit before_{};
    void (*before_signal_)(int) = SIG_DFL;
};

// A picture goes to its name only whole: a write that fails part of the way
// leaves the earlier file as it was and no temporary file beside it.
TEST(PngFile, AFailedWriteLeavesTheEarlierFileWholeAndNothingElse) {
    const std::string dir = epd_test::fresh_dir("pictures_whole_or_nothing") + "/";
    std::filesystem::create_directories(dir);
    const std::vector<std::uint8_t> small(3 * 4 * 4, 0);
    std::string error;
    ASSERT_TRUE(epd_pictures::write_rgb_png(dir + "p.png", 4, 4, small, {}, &error)) << error;
    const std::string earlier = epd_test::read_file(dir + "p.png");
    const std::vector<std::uint8_t> noise = noise_rgb(200, 200);
    {
        const FileSizeLimit limit(20000);
        EXPECT_FALSE(epd_pictures::write_rgb_png(dir + "p.png", 200, 200, noise, {}, &error));
        EXPECT_EQ(error, std::strerror(EFBIG));
        EXPECT_FALSE(epd_pictures::write_rgb_png(dir + "new.png", 200, 200, noise, {}, &error));
    }
    EXPECT_EQ(epd_test::read_file(dir + "p.png"), earlier);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"p.png"});

    // Written whole, it replaces the earlier one; through a symbolic link, the
    // file the link leads to.
    std::filesystem::create_symlink("p.png", dir + "link.png");
    ASSERT_TRUE(epd_pictures::write_rgb_png(dir + "link.png", 200, 200, noise, {}, &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.png"));
    RgbaPicture picture;
    ASSERT_TRUE(epd_pictures::read_png(dir + "p.png", picture, &error)) << error;
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"link.png", "p.png"}));
}

// For outputs that must never block: a regular file or /dev/null, nothing
// else, refused before it is opened.
TEST(PngFile, RegularFileTargetsRefuseFifosAndDevicesButNotDevNull) {
    const std::string dir = epd_test::fresh_dir("pictures_targets") + "/";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(mkfifo((dir + "fifo.png").c_str(), 0600), 0);
    const std::vector<std::uint8_t> rgb(3 * 4 * 4, 0);
    using epd_pictures::PngTarget;
    struct Case {
        std::string path;
        bool written;
        std::string reason;
    };
    for (const Case& c : {Case{dir + "fifo.png", false, "a FIFO, not a regular file"},
                          Case{"/dev/full", false, "a character device, not a regular file"},
                          Case{"/dev/null", true, ""}, Case{dir + "regular.png", true, ""}}) {
        std::string error;
        EXPECT_EQ(epd_pictures::write_rgb_png(c.path, 4, 4, rgb, {}, &error, PngTarget::RegularFile), c.written)
            << c.path;
        if (!c.written) {
            EXPECT_EQ(error, c.reason) << c.path;
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "fifo.png"));
}

TEST(PngFile, TemporaryNamesGiveTheirFinalName) {
    EXPECT_EQ(epd_pictures::temporary_png_final_name(".contact-sheet.png.part-123-0"), "contact-sheet.png");
    for (const char* other : {"contact-sheet.png", ".part-1", "..part-1", ".hidden.png", "x.png.part-1"})
        EXPECT_EQ(epd_pictures::temporary_png_final_name(other), "") << other;
}

// A picture's header with its dimensions changed (and its CRC fixed), for
// oversized pictures that would never fit in memory.
std::vector<std::uint8_t> with_size(std::vector<std::uint8_t> file, std::uint32_t width, std::uint32_t height) {
    // PNG integers are big-endian: 100000 is 0x000186A0 and is stored as 00 01 86 A0.
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, width);  // IHDR data starts at byte 16
    put(20, height);
    // The CRC covers the 4 type bytes and the 13 data bytes, 17 from byte 12, and sits right after
    // them at 29. Left stale, it would get the file refused as damaged before its size mattered.
    put(29, static_cast<std::uint32_t>(crc32(0, file.data() + 12, 17)));
    return file;
}

TEST(PngFile, BadFilesAreRefusedWithAReason) {
    const std::vector<std::uint8_t> good = encode(kSpecs[8], 40, 30);
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"empty", {}, "not a PNG file"},
        {"wrong signature", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG file"},
        {"signature only", {good.begin(), good.begin() + 8}, "file ends too early"},
        {"100000 x 100000", with_size(good, 100000, 100000), "picture too large: 100000 x 100000 pixels"},
        {"16385 wide", with_size(good, 16385, 1), "picture too large: 16385 x 1 pixels"},
        {"9000 x 9000", with_size(good, 9000, 9000), "picture too large: 9000 x 9000 pixels"},
    };
    for (std::size_t cut : {good.size() / 4, good.size() / 2, good.size() - 13, good.size() - 1}) {
        cases.push_back({"truncated", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}, nullptr});
    }
    std::vector<std::uint8_t> corrupt = good;
    corrupt[40] ^= 0xFF;  // inside IDAT: its CRC no longer matches
    cases.push_back({"corrupt", corrupt, nullptr});
    for (const Case& c : cases) {
        RgbaPicture picture;
        picture.width = -7;
        std::string error;
        EXPECT_FALSE(epd_pictures::read_png(c.bytes, picture, &error)) << c.what;
        EXPECT_EQ(picture.width, -7) << c.what << ": the picture is left unchanged";
        if (c.reason) {
            EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
        }
        // Row by row, on a second thread or in turn, the same failure for the same reason.
        for (const auto decoding : {epd_pictures::RowDecoding::OnASecondCore, epd_pictures::RowDecoding::InTurn}) {
            RowsRead rows;
            std::string rows_error;
            EXPECT_FALSE(epd_pictures::read_png_rows(c.bytes, rows, &rows_error, {}, decoding)) << c.what;
            EXPECT_EQ(rows_error, error) << c.what;
        }
    }
}

TEST(PngFile, MissingFileGivesTheSystemsReason) {
    RgbaPicture picture;
    std::string error;
    EXPECT_FALSE(epd_pictures::read_png(epd_test::tmp_dir() + "no-such.png", picture, &error));
    // The text must be the system's own, so a file that cannot be opened is told apart from one
    // that is not a PNG.
    EXPECT_EQ(error, std::strerror(ENOENT));
}

TEST(Inks, EachInkHasOneColourAndIsFoundByIt) {
    using epd_pictures::Ink;
    // Goes from ink to colour and back, which also fails if two inks share a colour.
    for (Ink ink : {Ink::White, Ink::Black, Ink::Red}) {
        Ink found = Ink::White;
        ASSERT_TRUE(epd_pictures::ink_of(epd_pictures::ink_rgb(ink), found));
        EXPECT_EQ(found, ink);
    }
    Ink found = Ink::Black;
    // A red slightly off the ink's must not match: the lookup is exact and does not choose the
    // nearest ink.
    EXPECT_FALSE(epd_pictures::ink_of({220, 0, 0}, found));
    EXPECT_EQ(epd_pictures::ink_rgb(Ink::Red), (epd_pictures::Rgb{255, 0, 0}));
}

}  // namespace

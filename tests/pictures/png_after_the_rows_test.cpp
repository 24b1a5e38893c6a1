// A PNG's image data past its last row: libpng would inflate it all, and a
// few hundred kilobytes of it can inflate to gigabytes. The readers stop
// soon after the last row and take the rest as trailing data, unread, on
// every road: the whole picture and the rows, from memory and from a file,
// interlaced or not.
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png_file.h"
#include "test_files.h"

namespace {

using epd_pictures::RgbaPicture;

// Pixel (x, y)'s red, green and blue.
std::uint8_t sample(int x, int y, int c) {
    return static_cast<std::uint8_t>(c == 0 ? 7 * x + 13 * y + 1 : c == 1 ? x * y + 2 : 200 - c);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// An 8-bit RGB file of width x height pixels (sample()) whose one deflate
// stream holds the rows and then `extra` more bytes: zeros, which compress
// about a thousand to one, or bytes that do not compress at all.
std::vector<std::uint8_t> png_with_extra_data(int width, int height, bool interlaced, std::size_t extra,
                                              bool incompressible = false) {
    constexpr int kRow0[7] = {0, 0, 4, 0, 2, 0, 1}, kRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
    constexpr int kCol0[7] = {0, 4, 0, 2, 0, 1, 0}, kColStep[7] = {8, 8, 4, 4, 2, 2, 1};
    std::vector<std::uint8_t> raw;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int row0 = interlaced ? kRow0[pass] : 0, row_step = interlaced ? kRowStep[pass] : 1;
        const int col0 = interlaced ? kCol0[pass] : 0, col_step = interlaced ? kColStep[pass] : 1;
        if (col0 >= width) continue;  // a pass without pixels has no rows
        for (int y = row0; y < height; y += row_step) {
            raw.push_back(0);  // filter: none
            for (int x = col0; x < width; x += col_step)
                for (int c = 0; c < 3; ++c) raw.push_back(sample(x, y, c));
        }
    }
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> compressed(deflateBound(&z, static_cast<uLong>(raw.size())) + extra / 512 + extra + 1024);
    z.next_out = compressed.data();
    z.avail_out = static_cast<uInt>(compressed.size());
    const auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
        z.next_in = const_cast<std::uint8_t*>(data);
        z.avail_in = static_cast<uInt>(size);
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
    };
    feed(raw.data(), raw.size(), Z_NO_FLUSH);
    std::vector<std::uint8_t> block(1u << 20);
    std::uint32_t state = 99;
    for (std::size_t left = extra; left > 0;) {
        const std::size_t size = std::min(left, block.size());
        if (incompressible)
            for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        feed(block.data(), size, Z_NO_FLUSH);
        left -= size;
    }
    feed(nullptr, 0, Z_FINISH);
    compressed.resize(z.total_out);
    deflateEnd(&z);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    put_chunk(png, "IHDR", header);
    for (std::size_t at = 0; at < compressed.size(); at += 1u << 16) {
        const std::size_t end = std::min(compressed.size(), at + (1u << 16));
        put_chunk(png, "IDAT", std::vector<std::uint8_t>(compressed.begin() + at, compressed.begin() + end));
    }
    put_chunk(png, "IEND", {});
    return png;
}

// The pixels a reader must give for png_with_extra_data.
bool pixels_right(const RgbaPicture& picture, int width, int height) {
    if (picture.width != width || picture.height != height) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = picture.rgba.data() + 4 * (static_cast<std::size_t>(y) * width + x);
            if (p[0] != sample(x, y, 0) || p[1] != sample(x, y, 1) || p[2] != sample(x, y, 2) || p[3] != 255)
                return false;
        }
    return true;
}

class Rows : public epd_pictures::PngRowSink {
public:
    void begin(int width, int height) override { picture = {width, height, {}}; }
    void rows(int, int count, const std::uint8_t* rgba) override {
        picture.rgba.insert(picture.rgba.end(), rgba, rgba + 4 * std::size_t(picture.width) * count);
    }
    RgbaPicture picture;
};

enum class Road { Whole, RowsOnASecondCore, RowsInTurn };

struct Read {
    bool ok = false;
    std::string error;
    RgbaPicture picture;
    long consumed = -1;  // bytes of the file taken, when read from one
};

// `png` read on `road`, from memory or from a file of it.
Read read_on(Road road, const std::vector<std::uint8_t>& png, bool from_file, const std::string& name) {
    Read read;
    std::FILE* file = nullptr;
    if (from_file) {
        const std::string path = epd_test::tmp_dir() + name + ".png";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (!out) return read;
        EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
        std::fclose(out);
        file = std::fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        if (!file) return read;
    }
    Rows rows;
    const auto decoding = road == Road::RowsInTurn ? epd_pictures::RowDecoding::InTurn
                                                   : epd_pictures::RowDecoding::OnASecondCore;
    if (road == Road::Whole) {
        read.ok = file ? epd_pictures::read_png(file, read.picture, &read.error)
                       : epd_pictures::read_png(png, read.picture, &read.error);
    } else {
        read.ok = file ? epd_pictures::read_png_rows(file, rows, &read.error, {}, decoding)
                       : epd_pictures::read_png_rows(png, rows, &read.error, {}, decoding);
        read.picture = std::move(rows.picture);
    }
    if (file) {
        read.consumed = std::ftell(file);
        std::fclose(file);
    }
    return read;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct BombCase {
    const char* name;
    Road road;
    bool interlaced;
    bool from_file;
};

// 256 MiB of zeros after the rows of a 640 x 480 picture: about 260 kB more
// file, and about half a second of CPU to inflate, where the rows take
// milliseconds. Each road stops within a few kilobytes of the rows' end.
TEST(PngAfterTheRows, DataThatInflatesFarPastTheRowsIsNeitherInflatedNorRead) {
    const std::vector<std::uint8_t> flat = png_with_extra_data(640, 480, false, std::size_t{256} << 20);
    const std::vector<std::uint8_t> interlaced = png_with_extra_data(640, 480, true, std::size_t{256} << 20);
    // The same pictures without the rest: their size is the files' bytes up
    // to the rows' end, near enough, and their reading time the rows'.
    const std::vector<std::uint8_t> flat_alone = png_with_extra_data(640, 480, false, 0);
    const std::vector<std::uint8_t> interlaced_alone = png_with_extra_data(640, 480, true, 0);
    ASSERT_GT(flat.size(), flat_alone.size() + 200'000u);
    const BombCase cases[] = {
        {"whole_file", Road::Whole, false, true},
        {"whole_memory", Road::Whole, false, false},
        {"rows_second_core_file", Road::RowsOnASecondCore, false, true},
        {"rows_second_core_memory", Road::RowsOnASecondCore, false, false},
        {"rows_in_turn_file", Road::RowsInTurn, false, true},
        {"interlaced_whole_file", Road::Whole, true, true},
        {"interlaced_rows_memory", Road::RowsOnASecondCore, true, false},
    };
    for (const BombCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = cpu_seconds();
        const std::vector<std::uint8_t>& alone = c.interlaced ? interlaced_alone : flat_alone;
        ASSERT_TRUE(read_on(c.road, alone, c.from_file, std::string("alone_") + c.name).ok);
        const double rows_time = cpu_seconds() - before;
        const std::vector<std::uint8_t>& png = c.interlaced ? interlaced : flat;
        const std::size_t rows_alone = alone.size();
        const double start = cpu_seconds();
        const Read read = read_on(c.road, png, c.from_file, std::string("bomb_") + c.name);
        const double spent = cpu_seconds() - start;
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(pixels_right(read.picture, 640, 480));
        // CPU time, as slow as the machine (or its emulator) is: reading the
        // rows takes a few milliseconds here, inflating the rest at least
        // half a second (zlib's own speed, whatever the build), so a quarter
        // of a second over the rows' time tells the two apart with room for
        // the noise of a loaded machine.
        EXPECT_LT(spent, 4 * rows_time + 0.25) << "the data past the rows was inflated (the rows alone took "
                                               << rows_time << " s)";
        if (c.from_file) {
            EXPECT_LT(read.consumed, static_cast<long>(rows_alone) + 64 * 1024)
                << "of a file of " << png.size() << " bytes, " << rows_alone << " of them up to the rows' end";
        }
    }
}

// Where the cut falls: in every pass of small interlaced pictures (some of
// whose passes have no pixels) and in plain ones, with data past the rows
// that does not compress, every row is whole.
TEST(PngAfterTheRows, EveryRowIsWholeWhereverTheRestIsCut) {
    for (const bool interlaced : {false, true})
        for (int width = 1; width <= 9; ++width)
            for (int height = 1; height <= 9; ++height)
                for (const Road road : {Road::Whole, Road::RowsOnASecondCore, Road::RowsInTurn}) {
                    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                                 (interlaced ? " interlaced" : "") + " road " + std::to_string(int(road)));
                    const Read read =
                        read_on(road, png_with_extra_data(width, height, interlaced, 64 * 1024, true), false, "");
                    ASSERT_TRUE(read.ok) << read.error;
                    EXPECT_TRUE(pixels_right(read.picture, width, height));
                }
}

// A little data past the rows is read and checked as before: the file's
// end must be there.
TEST(PngAfterTheRows, AFileCutInItsLastBytesIsStillRefused) {
    std::vector<std::uint8_t> png = png_with_extra_data(20, 10, false, 100);
    png.resize(png.size() - 6);  // into the end chunk
    for (const Road road : {Road::Whole, Road::RowsOnASecondCore, Road::RowsInTurn}) {
        const Read read = read_on(road, png, false, "");
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, "file ends too early");
    }
}

}  // namespace

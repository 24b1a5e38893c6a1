/*
 * Draws synthetic photos, encodes them as PNGs and takes such files apart again. A caller picks a
 * kind and a size from the two fixed lists and gets the encoded file from png_of, which draws and
 * encodes it on first use and keeps it. The file's bytes can then go to image_data or
 * inflated_size, which read the PNG layout directly, with big_endian for its numbers, and need
 * nothing from the cache.
 */
#include "png_kinds.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "png_maker.h"

namespace png_bench {

namespace {

// The photo; its alpha falls from 255 to 64 across the frame (for the kinds
// that keep it), and with `few_colours` each channel is cut to six levels
// and the alpha kept at 255 (216 colours at most, for a palette).
epd_pictures::RgbaPicture photo(int width, int height, bool few_colours) {
    epd_pictures::RgbaPicture picture{width, height, {}};
    picture.rgba.resize(4 * static_cast<std::size_t>(width) * height);
    std::uint32_t state = 12345;
    std::uint8_t* p = picture.rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            state = state * 1664525u + 1013904223u;
            const int grain = static_cast<int>(state >> 28) - 8;
            const double wave = 40 * std::sin(x / 97.0) * std::cos(y / 61.0);
            const auto at = [&](double v) {
                const double c = std::clamp(v + grain, 0.0, 255.0);
                // Rounds to a multiple of 51: 130 / 51 = 2.55 goes to 3, which gives 153.
                return static_cast<std::uint8_t>(few_colours ? std::lround(c / 51) * 51 : c);
            };
            p[0] = at(40 + 180.0 * x / width + wave);
            p[1] = at(60 + 150.0 * y / height - wave);
            p[2] = at(200 - 120.0 * (x + y) / (width + height) + wave / 2);
            // Integer division: x = 2000 of 4000 takes off 95 and leaves 160.
            p[3] = few_colours ? 255 : static_cast<std::uint8_t>(255 - 191 * x / width);
        }
    }
    return picture;
}

std::uint32_t big_endian(const std::uint8_t* p) {
    // Widened before the shift, as a byte of 128 or more shifted by 24 would not fit an int.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

const std::vector<PngKind>& every_kind() {
    static const std::vector<PngKind> kinds = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, false},         {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, false},           {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, false},   {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
        {"rgb-interlaced", PNG_COLOR_TYPE_RGB, 8, true},
    };
    return kinds;
}

const std::vector<PictureSize>& every_size() {
    static const std::vector<PictureSize> sizes = {{"12MP", 4000, 3000}, {"48MP", 8000, 6000}};
    return sizes;
}

const std::vector<std::uint8_t>& png_of(const PngKind& kind, const PictureSize& size) {
    static std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> files;
    // Adds an empty entry for a new pair of names, which marks it as not yet made; references into
    // a std::map stay valid as others are added.
    auto& file = files[{kind.name, size.name}];
    if (file.empty()) {
        const bool palette = kind.colour_type == PNG_COLOR_TYPE_PALETTE;
        file = png_test::encode_png(photo(size.width, size.height, palette),
                                    {kind.name, kind.colour_type, kind.depth, kind.interlaced, false});
    }
    return file;
}

std::vector<std::uint8_t> image_data(std::span<const std::uint8_t> file, Crc32 crc32) {
    std::vector<std::uint8_t> data;
    // Starts after the 8-byte signature. 12 is the length, type and CRC fields of a chunk, so a
    // 13-byte IHDR at 8 leads to 8 + 25 = 33.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = big_endian(&file[at]);
        if (at + 12 + length > file.size()) return {};
        const std::uint8_t* type = &file[at + 4];
        // The CRC covers type and data but not the length field.
        if (crc32(crc32(0, nullptr, 0), type, 4 + std::size_t{length}) != big_endian(type + 4 + length)) return {};
        if (std::equal(type, type + 4, "IDAT")) data.insert(data.end(), type + 4, type + 4 + length);
        if (std::equal(type, type + 4, "IEND")) break;
        at += 12 + length;
    }
    return data;
}

std::size_t inflated_size(std::span<const std::uint8_t> file) {
    // The IHDR fields sit at fixed offsets, so the file must hold at least 29 bytes.
    const std::uint32_t width = big_endian(&file[16]);
    const std::uint32_t height = big_endian(&file[20]);
    const int depth = file[24];
    const int colour_type = file[25];
    const bool interlaced = file[28] != 0;
    const int channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
    const auto rows_of = [&](std::uint64_t columns, std::uint64_t rows) {
        // One filter byte plus the bits rounded up to bytes: 4000 RGB pixels of 8 bits take 12001.
        // A pass without columns has no filter bytes either.
        return columns == 0 ? 0 : rows * (1 + (columns * channels * depth + 7) / 8);
    };
    if (!interlaced) return rows_of(width, height);
    std::size_t size = 0;
    for (int pass = 0; pass < 7; ++pass) size += rows_of(PNG_PASS_COLS(width, pass), PNG_PASS_ROWS(height, pass));
    return size;
}

}  // namespace png_bench

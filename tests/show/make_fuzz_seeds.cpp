// show_fuzz_seeds DIR: writes the seed corpus of show_fuzz into DIR: a
// settings byte, then a small PNG of one of the formats or a small JPEG of
// one of the kinds.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jpeg_maker.h"
#include "png_maker.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: show_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    struct Seed {
        std::uint8_t settings;
        int width, height;
        png_test::PngFormat format;
        std::size_t keep;  // bytes of the file kept (0: all)
    };
    // The last entry is cut to 60 bytes. The PNG signature and header chunk take the first 33, so
    // the reader gets a valid header and then a file that breaks off.
    const Seed seeds[] = {
        {0x00, 20, 10, {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 0},
        {0x11, 250, 122, {"palette", PNG_COLOR_TYPE_PALETTE, 2, true, true}, 0},
        {0x06, 7, 3, {"grey", PNG_COLOR_TYPE_GRAY, 1, false, false}, 0},
        {0x0B, 3, 5, {"grey_key", PNG_COLOR_TYPE_GRAY, 16, true, true}, 0},
        {0x18, 1, 1, {"rgb", PNG_COLOR_TYPE_RGB, 16, false, false}, 0},
        {0x02, 40, 30, {"grey_alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false}, 60},
    };
    // Both loops share this counter, so the PNG seeds are numbered 00 to 05 and the JPEG seeds go
    // on from 06 to 11 without overwriting them.
    int index = 0;
    for (const Seed& seed : seeds) {
        // The settings byte comes first and is not part of the picture, so a cut length counts
        // from the picture's own first byte.
        std::vector<std::uint8_t> bytes = {seed.settings};
        const std::vector<std::uint8_t> file =
            png_test::encode_png(png_test::ink_pattern(seed.width, seed.height), seed.format);
        // A nonzero keep must not exceed the encoded size, or the range would run past the end of
        // the file's bytes.
        bytes.insert(bytes.end(), file.begin(),
                     seed.keep ? file.begin() + static_cast<std::ptrdiff_t>(seed.keep) : file.end());
        char name[32];
        std::snprintf(name, sizeof name, "/seed-%02d", index++);
        png_test::write_bytes(argv[1] + std::string(name), bytes);
    }
    struct JpegSeed {
        std::uint8_t settings;
        int width, height;
        jpeg_test::JpegOptions options;
        std::size_t keep;  // bytes of the file kept (0: all)
    };
    using jpeg_test::JpegKind;
    // The same layout for JPEG, with each kind at least once. The last entry is a progressive file
    // cut to 200 bytes, so that an early end is among the seeds here too.
    const JpegSeed jpegs[] = {
        {0x00, 24, 16, {JpegKind::Baseline, 75, 6, false, true}, 0},
        {0x05, 16, 16, {JpegKind::Progressive, 75, 3, true, false}, 0},
        {0x12, 9, 7, {JpegKind::Grey, 60, 0, false, false}, 0},
        {0x08, 8, 8, {JpegKind::Cmyk, 60, 8, false, false}, 0},
        {0x03, 16, 8, {JpegKind::Ycck, 60, 0, false, true}, 0},
        {0x01, 32, 24, {JpegKind::Progressive, 75, 0, false, true}, 200},
    };
    for (const JpegSeed& seed : jpegs) {
        std::vector<std::uint8_t> bytes = {seed.settings};
        const std::vector<std::uint8_t> file =
            jpeg_test::encode_jpeg(png_test::ink_pattern(seed.width, seed.height), seed.options);
        bytes.insert(bytes.end(), file.begin(),
                     seed.keep ? file.begin() + static_cast<std::ptrdiff_t>(seed.keep) : file.end());
        char name[32];
        std::snprintf(name, sizeof name, "/seed-%02d", index++);
        // One operand has to be a std::string, since two character pointers cannot be added.
        png_test::write_bytes(argv[1] + std::string(name), bytes);
    }
    return 0;
}

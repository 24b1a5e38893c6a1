// Writes the seed corpus of the PNG fuzz target: small pictures of the kinds
// read_png turns into RGBA by different paths (each colour type, depths 1 to
// 16, a palette with transparency, a grey transparency key, interlacing).
// Each file names this generator in a text record.
//   make_png_seeds OUT_DIR
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "png_maker.h"

namespace {

constexpr png_test::PngFormat kSeeds[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"grey4_key", PNG_COLOR_TYPE_GRAY, 4, false, true},
    {"grey16_interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
    {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {"rgb8_key", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"rgba16_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    {"palette2_transparent", PNG_COLOR_TYPE_PALETTE, 2, false, true},
    {"palette8_interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_png_seeds OUT_DIR\n");
        return 2;
    }
    for (const png_test::PngFormat& seed : kSeeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".png";
        const auto bytes = png_test::encode_png(
            png_test::ink_pattern(5, 3), seed, "tests/pictures/make_png_seeds.cpp (regenerate_png_seeds); do not edit");
        if (bytes.empty() || !png_test::write_bytes(path, bytes)) {
            std::fprintf(stderr, "make_png_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// Writes the seed corpus of the PNG fuzz target: small pictures of the kinds
// read_png turns into RGBA by different paths (each colour type, depths 1 to
// 16, a palette with transparency, a grey transparency key, interlacing).
// Each file names this generator in a text record.
//   make_png_seeds OUT_DIR
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seed {
    const char* name;
    int colour_type;
    int depth;
    bool interlaced;
    bool transparency;  // tRNS: palette alphas, or a grey or RGB key
};

constexpr Seed kSeeds[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"grey4_key", PNG_COLOR_TYPE_GRAY, 4, false, true},
    {"grey16_interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
    {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {"rgb8_key", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"rgba16_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    {"palette2_transparent", PNG_COLOR_TYPE_PALETTE, 2, false, true},
    {"palette8_interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false},
};

int channels(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // grey, or a palette index
    }
}

// A 5 x 3 picture: sample (x, y, c) is the largest value when x + y + c is
// odd, else 0; a palette picture indexes black and red.
bool write_seed(const Seed& seed, const std::string& path) {
    constexpr int kWidth = 5, kHeight = 3;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, seed.depth, seed.colour_type,
                 seed.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 0, 0}};
    png_byte alphas[2] = {255, 0};
    png_color_16 key{};
    key.gray = 0;
    if (seed.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 2);
        if (seed.transparency) png_set_tRNS(png, info, alphas, 2, nullptr);
    } else if (seed.transparency) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Software");
    text.text = const_cast<char*>("tests/pictures/make_png_seeds.cpp (regenerate_png_seeds); do not edit");
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    if (seed.depth < 8) png_set_packing(png);
    if (seed.depth == 16) png_set_swap(png);  // the rows below hold little-endian 16-bit samples

    const int n = channels(seed.colour_type);
    const int bytes = seed.depth == 16 ? 2 : 1;
    const unsigned top = seed.colour_type == PNG_COLOR_TYPE_PALETTE ? 1 : (1u << seed.depth) - 1;
    std::vector<png_byte> row(static_cast<std::size_t>(kWidth * n * bytes));
    for (int pass = 0, passes = png_set_interlace_handling(png); pass < passes; ++pass) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                for (int c = 0; c < n; ++c) {
                    const unsigned v = (x + y + c) % 2 ? top : 0;
                    const auto at = static_cast<std::size_t>((x * n + c) * bytes);
                    row[at] = static_cast<png_byte>(v & 0xFF);
                    if (bytes == 2) row[at + 1] = static_cast<png_byte>(v >> 8);
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_png_seeds OUT_DIR\n");
        return 2;
    }
    for (const Seed& seed : kSeeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".png";
        if (!write_seed(seed, path)) {
            std::fprintf(stderr, "make_png_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// PNG files of the glass through libpng: 8-bit RGB, true black, white and red.
#include <png.h>

#include <cstdio>
#include <array>
#include <memory>

#include "virtual_board.h"

namespace vboard {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Row buffers live in fixed arrays made before setjmp, so a libpng error that
// jumps back leaves nothing to clean up but libpng's own structures.
using RgbRow = std::array<png_byte, 3 * kGlassWidth>;

// libpng's errors end the call with false, without a message of libpng's own.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

constexpr png_byte kRgb[3][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}};  // White, Black, Red

}  // namespace

bool write_png(const std::string& path, const Glass& glass) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    RgbRow row{};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, kGlassWidth, kGlassHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kGlassHeight; ++y) {
        for (int x = 0; x < kGlassWidth; ++x) {
            const png_byte* rgb = kRgb[static_cast<int>(glass[y * kGlassWidth + x])];
            std::copy(rgb, rgb + 3, &row[3 * x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0;
}

bool read_png(const std::string& path, Glass& glass) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    RgbRow row{};
    Glass result{};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    if (png_get_image_width(png, info) != kGlassWidth || png_get_image_height(png, info) != kGlassHeight ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Whatever the file's format, read it as 8-bit RGB.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    bool known_colours = png_get_rowbytes(png, info) == row.size();
    for (int y = 0; y < kGlassHeight && known_colours; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < kGlassWidth; ++x) {
            const png_byte* rgb = &row[3 * x];
            int ink = 0;
            while (ink < 3 && !(rgb[0] == kRgb[ink][0] && rgb[1] == kRgb[ink][1] && rgb[2] == kRgb[ink][2])) ++ink;
            if (ink == 3) {
                known_colours = false;
                break;
            }
            result[y * kGlassWidth + x] = static_cast<Ink>(ink);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!known_colours) return false;
    glass = result;
    return true;
}

}  // namespace vboard

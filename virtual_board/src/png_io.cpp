// PNG files through libpng: 8-bit RGB of any size for writing; the glass in
// true black, white and red both ways.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "png_io.h"
#include "virtual_board.h"

namespace vboard {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Pixel buffers are made before setjmp, so a libpng error that jumps back
// leaves nothing to clean up but libpng's own structures.
using RgbRow = std::array<png_byte, 3 * kGlassWidth>;

// libpng's errors end the call with false, without a message of libpng's own.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// The non-empty texts, keyed Software and Comment, from the first entry on.
void fill_texts(std::array<png_text, 2>& texts, const std::string& software, const std::string& comment) {
    int count = 0;
    for (const auto& [key, value] : {std::pair{"Software", &software}, std::pair{"Comment", &comment}}) {
        if (value->empty()) continue;
        texts[count].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[count].key = const_cast<png_charp>(key);
        texts[count].text = const_cast<png_charp>(value->c_str());
        ++count;
    }
}

}  // namespace

namespace detail {

bool write_rgb_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                   const std::string& software, const std::string& comment) {
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    if (width <= 0 || height <= 0 || rgb.size() != row_bytes * static_cast<std::size_t>(height)) return false;
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Text records made before setjmp: nothing to clean up after a jump.
    std::array<png_text, 2> texts{};
    fill_texts(texts, software, comment);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const int text_count = texts[1].key ? 2 : texts[0].key ? 1 : 0;
    if (text_count > 0) png_set_text(png, info, texts.data(), text_count);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + row_bytes * static_cast<std::size_t>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0;
}

}  // namespace detail

bool write_png(const std::string& path, const Glass& glass) {
    std::vector<std::uint8_t> rgb(3 * glass.size());
    for (std::size_t i = 0; i < glass.size(); ++i) {
        const auto& colour = kInkRgb[static_cast<std::size_t>(glass[i])];
        std::copy(colour.begin(), colour.end(), &rgb[3 * i]);
    }
    return detail::write_rgb_png(path, kGlassWidth, kGlassHeight, rgb);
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
            std::size_t ink = 0;
            while (ink < 3 && !std::equal(rgb, rgb + 3, kInkRgb[ink].begin())) ++ink;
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

/*
 * Writes PNG test files, most of them through libpng, and makes the picture they can be encoded
 * from. encode_png first settles what the format needs from the whole picture, a palette or a
 * colour key, then encode_rows sends header and rows to libpng, which appends the file to a
 * vector. Both share one Encoding, which stays in encode_png's frame so that it survives a libpng
 * error. png_header_only assembles its chunks by hand instead, and write_flat_png streams one
 * repeated row straight to disk.
 */
#include "png_maker.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace png_test {

namespace {

// libpng's write callback: the io pointer is the output vector that encode_rows registered with
// png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Samples per pixel, used by encode_rows to size the row and to place each sample in it.
int channels(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // grey, or a palette index
    }
}

// Rounds to the nearest level, with 0 and 255 landing on the extremes: at depth 2, 128 gives (384
// + 127) / 255 = 2. The largest product, at depth 16, still fits 32 bits.
unsigned scaled(std::uint8_t value, int depth) { return (value * ((1u << depth) - 1) + 127) / 255; }

using Rgba = std::array<std::uint8_t, 4>;

Rgba pixel(const epd_pictures::RgbaPicture& picture, int x, int y) {
    // The cast comes before the multiplication so that the offset is computed in size_t and a
    // large picture cannot overflow int.
    const std::size_t at = 4 * (static_cast<std::size_t>(y) * picture.width + x);
    return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
}

// libpng state that must outlive a longjmp lives here, outside encode_rows.
struct Encoding {
    std::vector<std::uint8_t> out;
    // The three palette vectors run in parallel: one index gives an entry's colour, its alpha and
    // the RGBA value it is looked up by.
    std::vector<png_color> palette;
    std::vector<png_byte> palette_alpha;
    std::vector<Rgba> palette_rgba;
    png_color_16 key{};
    std::vector<std::uint8_t> row;
};

// Expects encode_png to have filled the palette or the key in e. The order matters to libpng:
// header, palette, transparency and text are set before png_write_info, the row transforms after
// it and before the first row.
bool encode_rows(png_structp png, png_infop info, const epd_pictures::RgbaPicture& picture, const PngFormat& f,
                 const char* software, Encoding* e) {
    // An error in a libpng call below comes back here, and the caller then destroys the write
    // struct.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &e->out, append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), f.depth,
                 f.colour_type, f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (f.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, e->palette.data(), static_cast<int>(e->palette.size()));
        if (f.transparency)
            png_set_tRNS(png, info, e->palette_alpha.data(), static_cast<int>(e->palette_alpha.size()), nullptr);
    } else if (f.transparency) {
        png_set_tRNS(png, info, nullptr, 0, &e->key);
    }
    png_text text{};
    if (software) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        // png_text has non-const pointers, hence the casts; png_set_text copies the strings.
        text.key = const_cast<char*>("Software");
        text.text = const_cast<char*>(software);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // Lets the loop store one sample per byte at depths 1, 2 and 4; libpng packs them into bits.
    if (f.depth < 8) png_set_packing(png);
    if (f.depth == 16) png_set_swap(png);  // the rows below hold little-endian 16-bit samples
    const int n = channels(f.colour_type);
    const int bytes = f.depth == 16 ? 2 : 1;
    e->row.assign(static_cast<std::size_t>(picture.width) * n * bytes, 0);
    // With Adam7 this gives seven passes, else one. libpng picks each pass's pixels itself, so
    // every pass must be given all the full rows again.
    for (int pass = 0, passes = png_set_interlace_handling(png); pass < passes; ++pass) {
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const Rgba p = pixel(picture, x, y);
                std::array<unsigned, 4> samples{};
                // Only alpha 0 becomes the key. A partly transparent pixel keeps its colour and
                // loses its alpha, as one key cannot express it.
                const bool keyed = f.transparency && p[3] == 0;
                switch (f.colour_type) {
                    case PNG_COLOR_TYPE_GRAY: samples[0] = keyed ? e->key.gray : scaled(p[0], f.depth); break;
                    case PNG_COLOR_TYPE_GRAY_ALPHA: samples = {scaled(p[0], f.depth), scaled(p[3], f.depth)}; break;
                    case PNG_COLOR_TYPE_RGB:
                        if (keyed) {
                            samples = {e->key.red, e->key.green, e->key.blue};
                        } else {
                            samples = {scaled(p[0], f.depth), scaled(p[1], f.depth), scaled(p[2], f.depth)};
                        }
                        break;
                    case PNG_COLOR_TYPE_RGB_ALPHA:
                        for (int c = 0; c < 4; ++c) samples[c] = scaled(p[c], f.depth);
                        break;
                    default:
                        // The palette index. The search cannot miss, because encode_png entered
                        // each distinct pixel of this same picture.
                        samples[0] = static_cast<unsigned>(
                            std::find(e->palette_rgba.begin(), e->palette_rgba.end(), p) - e->palette_rgba.begin());
                        break;
                }
                for (int c = 0; c < n; ++c) {
                    // With 16-bit RGB, for example, the green sample of pixel 3 starts at byte (3
                    // * 3 + 1) * 2 = 20.
                    const std::size_t at = static_cast<std::size_t>((x * n + c) * bytes);
                    e->row[at] = static_cast<std::uint8_t>(samples[c] & 0xFF);
                    if (bytes == 2) e->row[at + 1] = static_cast<std::uint8_t>(samples[c] >> 8);
                }
            }
            png_write_row(png, e->row.data());
        }
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

const std::vector<PngFormat>& every_format() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<PngFormat> formats = [] {
        std::vector<PngFormat> all;
        const auto add = [&](const char* name, int type, std::initializer_list<int> depths, bool trns) {
            for (int depth : depths) {
                for (bool interlaced : {false, true}) {
                    all.push_back({name, type, depth, interlaced, trns});
                }
            }
        };
        add("grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, false);
        add("grey_key", PNG_COLOR_TYPE_GRAY, {2, 4, 8, 16}, true);  // 1 bit has no spare grey
        add("grey_alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false);
        add("rgb", PNG_COLOR_TYPE_RGB, {8, 16}, false);
        add("rgb_key", PNG_COLOR_TYPE_RGB, {8, 16}, true);
        add("rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false);
        // No 1-bit palette: its two entries could not hold the four colours of ink_pattern, and
        // encode_png would return nothing.
        add("palette", PNG_COLOR_TYPE_PALETTE, {2, 4, 8}, false);
        add("palette_alpha", PNG_COLOR_TYPE_PALETTE, {2, 4, 8}, true);
        return all;
    }();
    return formats;
}

// The palette type has the colour bit set too, so palette formats count as keeping colour.
bool keeps_colour(const PngFormat& format) { return (format.colour_type & PNG_COLOR_MASK_COLOR) != 0; }

bool keeps_transparency(const PngFormat& format) {
    return format.transparency || (format.colour_type & PNG_COLOR_MASK_ALPHA) != 0;
}

std::vector<std::uint8_t> encode_png(const epd_pictures::RgbaPicture& picture, const PngFormat& format,
                                     const char* software) {
    Encoding e;
    if (format.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const Rgba p = pixel(picture, x, y);
                // Pixels that differ only in alpha get entries of their own, even when the format
                // writes no tRNS.
                if (std::find(e.palette_rgba.begin(), e.palette_rgba.end(), p) != e.palette_rgba.end()) continue;
                e.palette_rgba.push_back(p);
                e.palette.push_back({p[0], p[1], p[2]});
                e.palette_alpha.push_back(p[3]);
            }
        }
        // Five distinct pixels at depth 2 exceed its four entries, so the result is empty before
        // libpng is involved.
        if (e.palette.size() > (1u << format.depth)) return {};
    } else if (format.transparency) {
        // The key: the first grey or colour that no opaque pixel has.
        const unsigned top = (1u << format.depth) - 1;
        // Starts at 1, so black is not tried. For RGB just the reds (candidate, 0, 0) are tried.
        for (unsigned candidate = 1; candidate <= top; ++candidate) {
            bool used = false;
            for (int y = 0; y < picture.height && !used; ++y) {
                for (int x = 0; x < picture.width && !used; ++x) {
                    const Rgba p = pixel(picture, x, y);
                    // Compares after scaling, since several 8-bit values share one level at low
                    // depths. For ink_pattern in 2-bit grey the visible pixels use 0 and 3, so the
                    // key is 1. Pixels of partial alpha count as visible here.
                    used = p[3] != 0 && scaled(p[0], format.depth) == candidate &&
                           (format.colour_type == PNG_COLOR_TYPE_GRAY ||
                            (scaled(p[1], format.depth) == 0 && scaled(p[2], format.depth) == 0));
                }
            }
            if (!used) {
                const auto v = static_cast<png_uint_16>(candidate);
                // The fields are index, red, green, blue, grey.
                e.key = format.colour_type == PNG_COLOR_TYPE_GRAY ? png_color_16{0, 0, 0, 0, v}
                                                                  : png_color_16{0, v, 0, 0, 0};
                break;
            }
            // Each candidate is in use, so clear pixels could not be told from visible ones.
            if (candidate == top) return {};
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = encode_rows(png, info, picture, format, software, &e);
    png_destroy_write_struct(&png, &info);
    // After a failure e.out may hold the start of a file, which is dropped.
    return ok ? e.out : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
    };
    // Writes length, type, data and CRC. The length counts the data alone while the CRC covers
    // type and data, so start is taken after the length; IEND thus has length 0 but still a CRC
    // over its type.
    const auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
        put32(static_cast<std::uint32_t>(data.size()));
        const std::size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        put32(static_cast<std::uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
    };
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {width, height})
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
    // Bit depth and colour type, then compression, filter and interlace methods, all zero.
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // an empty zlib stream
    chunk("IEND", {});
    return file;
}

epd_pictures::RgbaPicture ink_pattern(int width, int height) {
    epd_pictures::RgbaPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int k = (x + 2 * y) % 4;
            const std::uint8_t v = k == 0 ? 0 : 255;
            picture.rgba.insert(picture.rgba.end(), {v, static_cast<std::uint8_t>(k == 2 ? 0 : v),
                                                     static_cast<std::uint8_t>(k == 2 ? 0 : v),
                                                     static_cast<std::uint8_t>(k == 3 ? 0 : 255)});
        }
    }
    return picture;
}

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show up only here; the stream is
    // tested afterwards. A failed open also ends in false.
    out.close();
    return static_cast<bool>(out);
}

bool write_flat_png(const std::string& path, int width, int height, bool interlaced) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const std::vector<png_byte> row(3 * static_cast<std::size_t>(width), 150);
    bool ok = false;
    // The null test comes first because png_jmpbuf needs a valid png. After an error the condition
    // is false and control falls through to the cleanup.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const int passes = interlaced ? png_set_interlace_handling(png) : 1;
        // An interlaced file takes the whole picture once per pass; the same row serves for every
        // line.
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < height; ++y) png_write_row(png, row.data());
        png_write_end(png, nullptr);
        // Set after the last libpng call, so a jump from any of them finds it still false.
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when ok is false, and a failed final
    // flush also makes the result false.
    return std::fclose(file) == 0 && ok;
}

}  // namespace png_test

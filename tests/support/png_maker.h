// PNG files of any colour type, depth and interlace, made with libpng from an
// 8-bit RGBA picture, and the few broken files the program must refuse.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "png_file.h"

namespace png_test {

struct PngFormat {
    const char* name;
    int colour_type;  // PNG_COLOR_TYPE_...
    int depth;
    bool interlaced;
    bool transparency;  // tRNS: a colour key for grey and RGB, alpha entries for palette
    friend void PrintTo(const PngFormat& format, std::ostream* os) { *os << format.name; }
};

// Every colour type at the depths PNG allows for it, interlaced or not, with
// and without transparency where the type has no alpha channel of its own.
const std::vector<PngFormat>& every_format();

// Whether a format keeps colour (else only greys), and whether it keeps
// transparency (alpha channel or tRNS).
bool keeps_colour(const PngFormat& format);
bool keeps_transparency(const PngFormat& format);

// `picture` in `format`. Samples are scaled from 8 bits to the depth; grey
// takes the red channel. With a colour key, the pixels of alpha 0 are stored
// as the key, a grey or colour no opaque pixel has. A palette holds each
// distinct RGBA once (at most 2^depth). A `software` text, when given, is
// stored as the file's "Software" record. Empty when libpng refuses.
std::vector<std::uint8_t> encode_png(const epd_pictures::RgbaPicture& picture, const PngFormat& format,
                                     const char* software = nullptr);

// An 8-bit RGB file whose header says width x height, followed by an empty
// pixel data chunk and the end: only a reader that believes the header and
// allocates for it gets further than the header.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height);

// A width x height picture of black, white, red and clear pixels in turn
// along its diagonals: every sample takes both extremes, and a colour key
// finds clear pixels to stand for.
epd_pictures::RgbaPicture ink_pattern(int width, int height);

// A flat grey 8-bit RGB file of width x height at `path`, written a row at a
// time at the fastest compression, so that a picture of tens of megapixels
// costs the test neither its memory nor much time. False when it cannot be
// written whole.
bool write_flat_png(const std::string& path, int width, int height, bool interlaced);

// False when the file cannot be written whole.
bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace png_test

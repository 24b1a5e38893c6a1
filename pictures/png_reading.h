// The libpng side of png_file.h, shared by the writer and the two readers
// (read_png in png_file.cpp, read_png_rows in png_rows.cpp): one call's
// state, libpng's callbacks, and the reading steps. Not for other users.
//
// libpng reports errors by longjmp. Each setjmp sits in a function whose own
// locals are all trivial; the state that outlives a jump (buffers, messages)
// lives in the caller's frame and is reached through a pointer, so no
// destructor is skipped and no local is read after a jump.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "file_source.h"
#include "png_file.h"

namespace epd_pictures::png_reading {

// Once the last row is whole, libpng goes on to inflate the rest of the
// image data to its end, however long (a few megabytes of it can inflate to
// gigabytes). It may read this many more bytes of the file; past them the
// rest is taken as trailing data, unread, and the picture as it stands.
inline constexpr std::size_t kBytesAfterTheRows = 16 * 1024;

void set_error(std::string* error, std::string reason);

// What a libpng call that jumped back was about: the system's reason for an
// I/O error, else libpng's message.
struct PngCall {
    std::FILE* file = nullptr;            // writing
    FileSource* source = nullptr;         // reading from a file
    std::span<const std::uint8_t> bytes;  // reading from memory, when source is null
    std::size_t offset = 0;
    std::string reason;
    std::size_t max_allocation = 0;  // reading: the largest block libpng may allocate; 0 none
    std::uint64_t rows_left = 0;     // reading: rows (of every pass) still to decode, once the header is read
    bool rows_done = false;          // every row decoded
    std::uint64_t read_after_rows = 0;
    bool rest_left = false;  // the read stopped kBytesAfterTheRows after the rows
};

PngCall& call_of(png_structp png);
[[noreturn]] void on_png_error(png_structp png, png_const_charp message);
void on_png_warning(png_structp, png_const_charp);

// libpng's read structs for one file, freed with it.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ReadStructs() = default;
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
    ~ReadStructs() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// The signature checked and the structs made to read from `call`; false with
// `error` the reason.
bool open_reader(PngCall& call, ReadStructs& reader, std::string* error, const PngLimits& limits);

void set_read_error(const PngCall& call, std::string* error);

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    int channels = 4;  // 3: RGB rows, the alpha of 255 left to add
};

// The header read and checked against the limits, and libpng's
// transformations into 8-bit RGBA set; with `rows_of_rgb`, into 8-bit RGB
// for a picture without transparency that is not interlaced (the caller adds
// the alpha, off the decoding thread).
bool read_header(png_structp png, png_infop info, const PngLimits* limits, bool rows_of_rgb, Header* header);

// Whether a jump back came once every row was decoded, with the rest of the
// file taken as trailing data: the rows stand.
bool rows_stand(png_structp png);

// Pixel memory made by decode_whole once the header has passed the limits.
struct Decoded {
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
};

// Every row, after read_header.
bool decode_whole(png_structp png, const Header* header, Decoded* out);

// RGB pixels with an alpha of 255, as libpng's filler gives them.
void add_alpha(const std::uint8_t* rgb, std::size_t pixels, std::uint8_t* rgba);

}  // namespace epd_pictures::png_reading

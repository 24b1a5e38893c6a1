// The PNGs the decoder benchmark reads: a photo (smooth colour, a wave and
// grain, as show_pictures.h's) of 12 or 48 megapixels in each kind of PNG a
// phone or a program saves: grey, grey and alpha, RGB, RGBA, palette, 16-bit
// RGB and interlaced RGB. Made once a kind and size, with libpng's default
// compression and filters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace png_bench {

struct PngKind {
    const char* name;
    int colour_type;  // PNG_COLOR_TYPE_...
    int depth;
    bool interlaced;
};

// grey, grey+alpha, rgb, rgba, palette, rgb16, rgb-interlaced.
const std::vector<PngKind>& every_kind();

struct PictureSize {
    const char* name;  // "12MP", "48MP"
    int width;
    int height;
};
const std::vector<PictureSize>& every_size();

// The file of `kind` at `size`, made on first use.
const std::vector<std::uint8_t>& png_of(const PngKind& kind, const PictureSize& size);

// The file's image data: the IDAT chunks' contents joined, each chunk's
// CRC-32 checked (as libpng checks it) with `crc32`. Empty when a CRC is wrong.
using Crc32 = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length);
std::vector<std::uint8_t> image_data(std::span<const std::uint8_t> file, Crc32 crc32);

// The size of the inflated image data (filter bytes and rows of every pass).
std::size_t inflated_size(std::span<const std::uint8_t> file);

}  // namespace png_bench

// JPEG files made with libjpeg from an 8-bit RGBA picture (alpha ignored):
// baseline or progressive, colour, greyscale, CMYK or YCCK (stored inverted,
// with Adobe's marker, as Photoshop writes them), with an EXIF orientation
// when asked; and the header patch that makes a file claim any size.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "png_file.h"

namespace jpeg_test {

enum class JpegKind { Baseline, Progressive, Grey, Cmyk, Ycck };

struct JpegOptions {
    JpegKind kind = JpegKind::Baseline;
    int quality = 95;
    int orientation = 0;  // 1..8 writes an EXIF APP1 segment with this tag; 0 writes none
    bool big_endian_exif = false;
    bool subsample = false;  // 4:2:0 chroma (else every sample kept)
};

const char* kind_name(JpegKind kind);

// Empty when libjpeg refuses.
std::vector<std::uint8_t> encode_jpeg(const epd_pictures::RgbaPicture& picture, const JpegOptions& options = {});

// The file with its frame header (SOFn) saying width x height; unchanged
// when it has none.
std::vector<std::uint8_t> with_frame_size(std::vector<std::uint8_t> file, std::uint16_t width, std::uint16_t height);

// An APP1 payload "Exif\0\0" and a TIFF header whose first directory holds
// one SHORT tag 0x0112 of `orientation`.
std::vector<std::uint8_t> exif_payload(int orientation, bool big_endian);

}  // namespace jpeg_test

// JPEG files through libjpeg(-turbo): one reader of baseline, progressive,
// greyscale and CMYK/YCCK (Adobe's inverted values) files into 8-bit RGBA,
// turned upright by the file's EXIF orientation and decoded at the smallest
// DCT scale that still leaves the size the caller needs.
//
// Failures return false and say why in a few words: "file ends too early",
// libjpeg's own message ("Corrupt JPEG data: bad Huffman code", "Invalid
// JPEG file structure: ..."), the size limits' ("picture too large: ..."),
// or the memory budget's ("picture needs too much memory: ...").
// Damaged entropy data, which libjpeg only warns about and decodes as grey,
// is a failure too; any other warning of libjpeg is kept as one line for the
// caller and never printed.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "exif_orientation.h"
#include "file_source.h"
#include "picture_limits.h"
#include "png_file.h"

namespace epd_pictures {

// The file's own size is bounded by its frame header (65,535 a side) and by
// libjpeg, which refuses more than 65,500 ("Maximum supported image
// dimension is 65500 pixels"); these limits are judged once the header is
// read, before any pixel memory is set aside.
struct JpegLimits {
    // Of the picture as decoded, after the DCT scale: a 12000 x 9000 photo
    // decoded at 1/8 is 1500 x 1125.
    std::uint32_t max_side = kMaxPictureSide;
    std::uint64_t max_pixels = kMaxPicturePixels;
    // The decoded picture (twice while it is turned upright) and libjpeg's
    // own memory (its max_memory_to_use), which for a file of more than one
    // scan (progressive, or its components in scans of their own) holds
    // every coefficient of the stored picture, 128 bytes for each 8 x 8
    // block of each component, whatever the scale.
    std::uint64_t memory_budget = kPictureMemoryBudget;
    // A progressive file may hold any number of scans, each a pass over the
    // whole picture; real files have a dozen or so.
    int max_scans = 256;
};

struct JpegSize {
    int width = 0;
    int height = 0;
};

struct JpegRequest {
    // Given the upright picture's size (EXIF orientation applied), the
    // smallest upright size it may be decoded at: libjpeg scales the picture
    // down by 1/2, 1/4 or 1/8 while it decodes when both sides stay at least
    // this large. Unset, or {0, 0}, decodes at full size.
    std::function<JpegSize(int width, int height)> min_size;
    JpegLimits limits;
};

// What the reader found and did.
struct JpegDetails {
    int stored_width = 0;  // as the header says, before turning and scaling
    int stored_height = 0;
    int scale_denominator = 1;  // decoded at 1/N of the stored size (1, 2, 4 or 8)
    int orientation = 1;        // the EXIF orientation applied, 1 (none) to 8
    std::string warning;        // libjpeg's first warning that did not fail the read; empty when none
};

// Whether the bytes start like a JPEG file (SOI and a marker).
bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// On failure `picture` is left unchanged.
bool read_jpeg(std::span<const std::uint8_t> bytes, RgbaPicture& picture, std::string* error = nullptr,
               const JpegRequest& request = {}, JpegDetails* details = nullptr);
// The same from a file, read as it is decoded: the header is judged (its
// size against the limits) before the rest is read, and the file is read
// no further than the source's limit.
bool read_jpeg(FileSource& file, RgbaPicture& picture, std::string* error = nullptr, const JpegRequest& request = {},
               JpegDetails* details = nullptr);

}  // namespace epd_pictures

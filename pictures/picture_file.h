// Loading a picture file of any format epaper_show takes, PNG or JPEG, told
// apart by its first bytes (never by its name), into upright 8-bit RGBA.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "picture_limits.h"
#include "picture_to_inks.h"
#include "png_file.h"

namespace epd_pictures {

enum class PictureFormat { Png, Jpeg };

struct LoadedPicture {
    RgbaPicture picture;  // upright: a JPEG's EXIF orientation applied
    PictureFormat format = PictureFormat::Png;
    int stored_width = 0;  // the file's own size
    int stored_height = 0;
    int scale_denominator = 1;  // a JPEG decoded at 1/N of its size
    int orientation = 1;        // the EXIF orientation applied (1: none)
    std::string warning;        // the decoder's warning, one line; empty when none
};

// The smallest size worth decoding an upright width x height picture at:
// twice the size the whole picture takes on the glass once turned and fitted
// as `settings` say, in the picture's own frame.
struct DecodeSize {
    int width = 0;
    int height = 0;
};
DecodeSize decode_size_for(int width, int height, const ShowSettings& settings);

// The most bytes a file or standard input may have. A regular file over it
// is refused by its size, before it is read; a stream, once it has passed.
inline constexpr std::size_t kMaxFileBytes = 256u << 20;

struct PictureLimits {
    std::uint32_t max_side = kMaxPictureSide;
    std::uint64_t max_pixels = kMaxPicturePixels;
    std::uint64_t memory_budget = kPictureMemoryBudget;
};

// From the file's bytes, decoded for `settings` (a JPEG at the smallest DCT
// scale that leaves decode_size_for's size). On failure returns false with
// `error` the reason.
bool load_picture(std::span<const std::uint8_t> bytes, const ShowSettings& settings, LoadedPicture& loaded,
                  std::string& error, const PictureLimits& limits = {});

// From the file `path`, or standard input for "-", read as it is decoded:
// the format is told from the first bytes and the picture's size from its
// header before the rest is read, so input that is no picture, or one too
// large, is refused at once. The reason of a failure names no file.
bool load_picture_file(const std::string& path, const ShowSettings& settings, LoadedPicture& loaded,
                       std::string& error);

// A picture file taken all the way to the glass.
struct PictureGlass {
    LoadedPicture loaded;  // its picture left empty when the rows went straight into the fit
    InkPicture glass;
    InkChoice choice;
};

// load_picture and picture_to_inks in one: the same glass, choice and
// failures. A PNG that RowsToInks takes is never held whole: its rows go
// into the fit as they are inflated, on a second thread where the process
// may use a second core (`decoding`, read_png_rows's).
bool picture_glass(std::span<const std::uint8_t> bytes, const ShowSettings& settings, PictureGlass& out,
                   std::string& error, const PictureLimits& limits = {},
                   RowDecoding decoding = RowDecoding::OnASecondCore);
// From a file as load_picture_file reads it.
bool picture_file_glass(const std::string& path, const ShowSettings& settings, PictureGlass& out,
                        std::string& error);

std::string_view format_name(PictureFormat format);

}  // namespace epd_pictures

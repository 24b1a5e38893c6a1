// PNG files through libpng, for everything on the host side (the virtual
// board's pictures, the generators' sheets and previews, the tests): one
// writer of 8-bit RGB pictures and one reader of any PNG into 8-bit RGBA.
//
// Failures return false and, when `error` is given, say why in a few words:
// the system's reason for a file error ("No space left on device"), or
// libpng's or the reader's own ("not a PNG file", "picture too large").
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_source.h"
#include "picture_limits.h"

namespace epd_pictures {

// Text records of a written file; empty ones are left out.
struct PngText {
    std::string software;
    std::string comment;
};

// Where a picture may be written. Any: a regular file, or whatever else the
// path names (a device such as /dev/null, a FIFO), written in place.
// RegularFile: a regular file or /dev/null; anything else is refused before
// it is opened ("a FIFO, not a regular file"), so a write never blocks.
enum class PngTarget { Any, RegularFile };

// Writes `width` x `height` pixels, 3 bytes each (red, green, blue), rows top
// to bottom, with libpng's default compression and filters.
//
// A picture for a regular file (or a new one) is written to a temporary file
// beside it, ".NAME.part-PID-N", and renamed onto NAME once it is whole: a
// file of the final name is always a whole picture, the earlier one or the
// new one, however the write ends. A write that fails removes its temporary
// file; one that is killed leaves it (temporary_png_final_name recognises
// it). A symbolic link is followed: the file it leads to is replaced.
bool write_rgb_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                   const PngText& text = {}, std::string* error = nullptr, PngTarget target = PngTarget::Any);

// The final name of one of write_rgb_png's temporary files (".NAME.part-..."
// gives "NAME"); empty for any other name.
std::string temporary_png_final_name(std::string_view file_name);

// "a FIFO, not a regular file" and the like for a file of type `mode`
// (st_mode); empty for a regular file.
std::string not_regular_reason(unsigned mode);
// Whether `status` is that of /dev/null.
bool is_dev_null(const struct stat& status);
// The same into an open file (standard output, say), flushed and left open.
bool write_rgb_png(std::FILE* file, int width, int height, std::span<const std::uint8_t> rgb,
                   const PngText& text = {}, std::string* error = nullptr);

// A decoded picture: 4 bytes a pixel (red, green, blue, alpha; straight, not
// premultiplied alpha), rows top to bottom.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Pictures beyond these are refused from the header, before any pixel memory
// is allocated.
struct PngLimits {
    std::uint32_t max_side = kMaxPictureSide;
    std::uint64_t max_pixels = kMaxPicturePixels;
    // The most memory an ancillary chunk (text, colour profile) may take, as
    // stored or decompressed, and any one block the reader allocates: a larger
    // one is refused before it is allocated, so a few bytes that claim a huge
    // chunk cost nothing.
    std::uint32_t max_chunk_bytes = 8u * 1000 * 1000;
    // The most a picture decoded whole may take, 4 bytes a pixel: read_png's
    // picture, and read_png_rows's for an interlaced file (its rows are final
    // only after the last pass). read_png_rows's other rows need no budget.
    std::uint64_t memory_budget = kPictureMemoryBudget;
};

// Reads any PNG libpng knows (grey, grey and alpha, RGB, RGBA, palette, with
// or without transparency, 1 to 16 bits, interlaced or not) through libpng's
// transformations into 8-bit RGBA. On failure `picture` is left unchanged.
//
// Reading stops soon after the last row: the rest of the image data is not
// inflated, and anything past the rows beyond a few kilobytes (the end
// chunks, more image data) is taken as trailing data, unread. A file read
// from a stream is read no further.
bool read_png(const std::string& path, RgbaPicture& picture, std::string* error = nullptr,
              const PngLimits& limits = {});
bool read_png(std::FILE* file, RgbaPicture& picture, std::string* error = nullptr, const PngLimits& limits = {});
bool read_png(FileSource& source, RgbaPicture& picture, std::string* error = nullptr, const PngLimits& limits = {});
bool read_png(std::span<const std::uint8_t> bytes, RgbaPicture& picture, std::string* error = nullptr,
              const PngLimits& limits = {});

// Where read_png_rows hands a picture's rows, for a reader that needs no
// whole picture.
class PngRowSink {
public:
    virtual ~PngRowSink() = default;
    // The picture's size, once the header has passed the limits; before any row.
    virtual void begin(int width, int height) = 0;
    // Rows first .. first + count - 1, top to bottom, each 4 * width bytes of
    // RGBA as read_png gives them. Each row comes once, in order.
    virtual void rows(int first, int count, const std::uint8_t* rgba) = 0;
    // Instead of rows, the whole picture, when it was decoded whole (an
    // interlaced file): a sink that keeps it may take it as it is.
    virtual void whole(RgbaPicture&& picture) { rows(0, picture.height, picture.rgba.data()); }
    // Whether the sink keeps a width x height picture whole (4 bytes a
    // pixel) whatever the file: such a picture is held to the memory budget
    // before any row is decoded, as a picture decoded whole is.
    virtual bool keeps_whole(int width, int height) const {
        (void)width, (void)height;
        return false;
    }
};

enum class RowDecoding {
    OnASecondCore,  // rows inflated on a second thread, where the process may use a second core
    InTurn,         // a block of rows inflated, then handed over, on the caller's thread
};

// Reads as read_png does (the same pixels, limits and failures) and hands
// the rows to `sink` as they are decoded. By default the rows are inflated
// on a second thread, a block at a time, while the sink runs on the
// caller's; with one core to run on (a Pi Zero, or a process pinned to one)
// each block is inflated and handed over in turn. The sink's calls are the
// same either way and whatever the timing. An interlaced file is decoded
// whole first (its rows are final only after the last pass) and handed over
// by `whole`. A false return may come after rows were handed over, and they
// are to be dropped.
bool read_png_rows(std::span<const std::uint8_t> bytes, PngRowSink& sink, std::string* error = nullptr,
                   const PngLimits& limits = {}, RowDecoding decoding = RowDecoding::OnASecondCore);
// The same from an open file, read as the rows are inflated.
bool read_png_rows(std::FILE* file, PngRowSink& sink, std::string* error = nullptr, const PngLimits& limits = {},
                   RowDecoding decoding = RowDecoding::OnASecondCore);
bool read_png_rows(FileSource& source, PngRowSink& sink, std::string* error = nullptr, const PngLimits& limits = {},
                   RowDecoding decoding = RowDecoding::OnASecondCore);

}  // namespace epd_pictures

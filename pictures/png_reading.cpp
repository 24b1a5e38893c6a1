// The libpng side of png_file.h (png_reading.h).
#include "png_reading.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "picture_limits.h"

namespace epd_pictures::png_reading {

namespace {

// libpng's allocations while reading. libpng allocates an ancillary chunk
// whole, at the length its header claims, so a few bytes could ask for
// gigabytes; a block beyond the limit is refused (libpng then skips the chunk
// or fails the read). The picture's pixels are the caller's vectors, not these.
png_voidp limited_malloc(png_structp png, png_alloc_size_t size) {
    // This is the `&call` that open_reader gives as libpng's memory pointer. open_reader sets
    // max_allocation before it makes the struct, so the limit holds from libpng's first
    // allocation.
    const auto* call = static_cast<const PngCall*>(png_get_mem_ptr(png));
    if (call && call->max_allocation != 0 && size > call->max_allocation) return nullptr;
    return std::malloc(size);
}
void limited_free(png_structp, png_voidp block) { std::free(block); }

void read_source(png_structp png, png_bytep data, png_size_t length) {
    PngCall& call = call_of(png);
    if (call.rows_done) {
        // The length is counted before anything is read, so the request that crosses the limit is
        // never served: after 16000 bytes, a request for 1000 makes 17000, over 16384, and the
        // read stops. rest_left has to be set before png_error, which does not return; rows_stand
        // reads it after the jump.
        call.read_after_rows += length;
        if (call.read_after_rows > kBytesAfterTheRows) {
            call.rest_left = true;
            png_error(png, "trailing data left unread");
        }
    }
    if (call.source) {
        if (call.source->read(data, length) != length) {
            // Set before png_error, because on_png_error keeps a reason that is already there and
            // would otherwise store the vaguer "read failed".
            call.reason = call.source->failure().empty() ? "file ends too early" : call.source->failure();
            png_error(png, "read failed");
        }
        return;
    }
    // Written as a subtraction so that a huge length cannot overflow a sum. The difference cannot
    // wrap: open_reader starts offset at 8 only when there are 8 bytes, and each read moves it no
    // further than the end.
    if (call.bytes.size() - call.offset < length) {
        call.reason = "file ends too early";
        png_error(png, "read failed");
    }
    std::memcpy(data, call.bytes.data() + call.offset, length);
    call.offset += length;
}

// libpng's user transformation, called once for each row it decodes (each
// row of each pass), after the row is inflated and before it is handed out.
void count_row(png_structp png, png_row_infop, png_bytep) {
    PngCall& call = call_of(png);
    // The test for zero keeps the unsigned count from wrapping if a row comes after the last
    // expected one.
    if (call.rows_left > 0 && --call.rows_left == 0) call.rows_done = true;
}

// The rows libpng decodes: each pass's rows, for the passes that have pixels.
std::uint64_t rows_decoded(png_uint_32 width, png_uint_32 height, bool interlaced) {
    if (!interlaced) return height;
    std::uint64_t rows = 0;
    // A narrow picture leaves some passes without columns, and libpng skips those. At 8 x 8 the
    // passes have 1, 1, 1, 2, 2, 4 and 4 rows, 15 in all; at 1 x 8 only passes 0, 2, 4 and 6
    // count, giving 8. Too high a sum would keep rows_done from being set.
    for (int pass = 0; pass < 7; ++pass)
        if (PNG_PASS_COLS(width, pass) > 0) rows += PNG_PASS_ROWS(height, pass);
    return rows;
}

}  // namespace

void set_error(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
}

// For reading, this is valid only once open_reader has called png_set_read_fn. on_png_error uses
// the error pointer instead, since libpng can fail before that.
PngCall& call_of(png_structp png) { return *static_cast<PngCall*>(png_get_io_ptr(png)); }

void on_png_error(png_structp png, png_const_charp message) {
    auto* call = static_cast<PngCall*>(png_get_error_ptr(png));
    if (call && call->reason.empty()) call->reason = message;
    // Lands in the setjmp run last, so the function that ran it must still be active: each reading
    // step sets its own before calling libpng.
    png_longjmp(png, 1);
}
// Given to libpng so that its default handler does not print warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

bool open_reader(PngCall& call, ReadStructs& reader, std::string* error, const PngLimits& limits) {
    png_byte signature[8];
    if (call.source) {
        const std::size_t got = call.source->read(signature, sizeof signature);
        // A short read with a failure is an I/O error and keeps the system's reason; a short read
        // without one is just a file too small to be a PNG.
        if (got != sizeof signature && !call.source->failure().empty()) {
            set_error(error, call.source->failure());
            return false;
        }
        if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
            set_error(error, "not a PNG file");
            return false;
        }
    } else {
        if (call.bytes.size() < sizeof signature || png_sig_cmp(call.bytes.data(), 0, sizeof signature) != 0) {
            set_error(error, "not a PNG file");
            return false;
        }
        // The signature is already consumed here; read_header tells libpng so with
        // png_set_sig_bytes.
        call.offset = sizeof signature;
    }
    call.max_allocation = limits.max_chunk_bytes;
    // libpng keeps the pointer to `call` for errors, memory and reading, so `call` must outlive
    // `reader`.
    reader.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &call, on_png_error, on_png_warning, &call,
                                          limited_malloc, limited_free);
    reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
    // If only the info struct failed, `reader` still owns the png struct and frees it.
    if (!reader.info) {
        set_error(error, "out of memory");
        return false;
    }
    png_set_read_fn(reader.png, &call, read_source);
    png_set_chunk_malloc_max(reader.png, limits.max_chunk_bytes);
    return true;
}

void set_read_error(const PngCall& call, std::string* error) {
    set_error(error, call.reason.empty() ? "corrupt PNG file" : call.reason);
}

bool read_header(png_structp png, png_infop info, const PngLimits* limits, bool rows_of_rgb, Header* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::string reason = too_large_reason(width, height, limits->max_side, limits->max_pixels); !reason.empty()) {
        call_of(png).reason = std::move(reason);
        png_error(png, "too large");
    }
    // Together these three turn palette, grey, low-bit and 16-bit pictures into 8-bit RGB, with an
    // alpha channel where the file has transparency.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Only a picture held whole counts here: 4000 x 3000 interlaced needs 48,000,000 bytes. Rows
    // handed over in turn pass through a small ring instead. The product is 64-bit so that it
    // cannot wrap at 32.
    if (const std::uint64_t whole = 4 * std::uint64_t{width} * height;
        (!rows_of_rgb || interlaced) && whole > limits->memory_budget) {
        call_of(png).reason = over_budget_reason(std::uint64_t{width} * height, whole, limits->memory_budget,
                                                 rows_of_rgb ? "save it without interlacing" : "");
        png_error(png, "over the memory budget");
    }
    if (!rows_of_rgb || interlaced) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Set before any row is decoded, since count_row counts down from it.
    call_of(png).rows_left = rows_decoded(width, height, interlaced);
    png_set_read_user_transform_fn(png, count_row);
    // From here libpng reports channels and row bytes as they are after the transformations, which
    // the check below relies on.
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    // Buffers are sized as channels times width, so a row of any other length would not fit them:
    // 500 RGB pixels must take exactly 1500 bytes.
    if ((channels != 3 && channels != 4) || (channels == 3 && interlaced) ||
        png_get_rowbytes(png, info) != static_cast<std::size_t>(channels) * width)
        png_error(png, "unexpected row size");
    header->width = width;
    header->height = height;
    header->interlaced = interlaced;
    header->channels = channels;
    return true;
}

bool rows_stand(png_structp png) { return call_of(png).rest_left; }

bool decode_whole(png_structp png, const Header* header, Decoded* out) {
    // Errors in the calls below come back here. The picture still counts as read if only trailing
    // data was left.
    if (setjmp(png_jmpbuf(png))) return rows_stand(png);
    const std::size_t row_bytes = static_cast<std::size_t>(header->channels) * header->width;
    out->rgba.resize(row_bytes * header->height);
    out->rows.resize(header->height);
    // The pointers go into rgba, so they are taken after its resize, and it must not grow while
    // libpng writes through them.
    for (png_uint_32 y = 0; y < header->height; ++y) out->rows[y] = out->rgba.data() + row_bytes * y;
    png_read_image(png, out->rows.data());
    // Reads on through the end chunk, so damage after the last row still fails the read unless the
    // trailing-data limit stops it first.
    png_read_end(png, nullptr);
    return true;
}

void add_alpha(const std::uint8_t* rgb, std::size_t pixels, std::uint8_t* rgba) {
    // The buffers must not overlap: the first pixel's alpha, at byte 3, would overwrite the second
    // pixel's red.
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 0xFF;
    }
}

}  // namespace epd_pictures::png_reading

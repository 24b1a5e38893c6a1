// PNG writing and reading through libpng.
//
// libpng reports errors by longjmp. Each setjmp sits in a function whose own
// locals are all trivial; the state that outlives a jump (buffers, messages)
// lives in the caller's frame and is reached through a pointer, so no
// destructor is skipped and no local is read after a jump.
#include "png_file.h"

#include "picture_limits.h"

#include <fcntl.h>
#include <png.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace epd_pictures {

namespace {

void set_error(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
}

// What a libpng call that jumped back was about: the system's reason for an
// I/O error, else libpng's message.
struct PngCall {
    std::FILE* file = nullptr;
    std::span<const std::uint8_t> bytes;  // memory source, when file is null
    std::size_t offset = 0;
    std::string reason;
    std::size_t max_allocation = 0;  // reading: the largest block libpng may allocate; 0 none
};

PngCall& call_of(png_structp png) { return *static_cast<PngCall*>(png_get_io_ptr(png)); }

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* call = static_cast<PngCall*>(png_get_error_ptr(png));
    if (call && call->reason.empty()) call->reason = message;
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

void write_to_file(png_structp png, png_bytep data, png_size_t length) {
    PngCall& call = call_of(png);
    if (std::fwrite(data, 1, length, call.file) != length) {
        call.reason = std::strerror(errno);
        png_error(png, "write failed");
    }
}
void flush_file(png_structp png) {
    PngCall& call = call_of(png);
    if (std::fflush(call.file) != 0) {
        call.reason = std::strerror(errno);
        png_error(png, "write failed");
    }
}

// libpng's allocations while reading. libpng allocates an ancillary chunk
// whole, at the length its header claims, so a few bytes could ask for
// gigabytes; a block beyond the limit is refused (libpng then skips the chunk
// or fails the read). The picture's pixels are the caller's vectors, not these.
png_voidp limited_malloc(png_structp png, png_alloc_size_t size) {
    const auto* call = static_cast<const PngCall*>(png_get_mem_ptr(png));
    if (call && call->max_allocation != 0 && size > call->max_allocation) return nullptr;
    return std::malloc(size);
}
void limited_free(png_structp, png_voidp block) { std::free(block); }

void read_source(png_structp png, png_bytep data, png_size_t length) {
    PngCall& call = call_of(png);
    if (call.file) {
        if (std::fread(data, 1, length, call.file) != length) {
            call.reason = std::ferror(call.file) ? std::strerror(errno) : "file ends too early";
            png_error(png, "read failed");
        }
        return;
    }
    if (call.bytes.size() - call.offset < length) {
        call.reason = "file ends too early";
        png_error(png, "read failed");
    }
    std::memcpy(data, call.bytes.data() + call.offset, length);
    call.offset += length;
}

struct Texts {
    png_text records[2]{};
    int count = 0;
};

void fill_texts(Texts& texts, const PngText& text) {
    for (const auto& [key, value] : {std::pair{"Software", &text.software}, std::pair{"Comment", &text.comment}}) {
        if (value->empty()) continue;
        png_text& record = texts.records[texts.count++];
        record.compression = PNG_TEXT_COMPRESSION_NONE;
        record.key = const_cast<png_charp>(key);
        record.text = const_cast<png_charp>(value->c_str());
    }
}

bool encode(png_structp png, png_infop info, int width, int height, const std::uint8_t* rgb, Texts* texts) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (texts->count > 0) png_set_text(png, info, texts->records, texts->count);
    png_write_info(png, info);
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + row_bytes * static_cast<std::size_t>(y));
    png_write_end(png, nullptr);
    return true;
}

// Where write_rgb_png puts a picture: a regular file (or a new one) is
// written to a temporary file beside it and renamed into place when whole;
// anything else (a device, a FIFO) has no directory entry to replace and is
// written in place.
struct Destination {
    std::string final_path;  // the file renamed onto; empty: written in place
    std::string temporary;   // the temporary file, once made
};

constexpr std::string_view kPartMark = ".part-";

bool find_destination(const std::string& path, PngTarget target, Destination& destination, std::string& reason) {
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            reason = std::strerror(errno);
            return false;
        }
        destination.final_path = path;
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        if (target == PngTarget::RegularFile && !is_dev_null(status)) {
            reason = not_regular_reason(status.st_mode);
            return false;
        }
        return true;
    }
    // Through symbolic links: the file they lead to is replaced, and a link
    // stays a link.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        reason = std::strerror(errno);
        return false;
    }
    destination.final_path = real;
    std::free(real);
    // A file that may not be written is not replaced either.
    if (::access(destination.final_path.c_str(), W_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// ".NAME.part-PID-N" in the directory of the final file, made exclusively.
std::FILE* open_temporary(Destination& destination, std::string& reason) {
    static std::atomic<unsigned> counter = 0;
    const std::size_t slash = destination.final_path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : destination.final_path.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? destination.final_path : destination.final_path.substr(slash + 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string temporary =
            dir + "." + name + std::string(kPartMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            reason = std::strerror(errno);
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            reason = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return nullptr;
        }
        destination.temporary = temporary;
        return file;
    }
    reason = std::strerror(EEXIST);
    return nullptr;
}

// A device or FIFO. For RegularFile only /dev/null gets here; it is opened
// without blocking and checked again, in case the path changed meanwhile.
std::FILE* open_in_place(const std::string& path, PngTarget target, std::string& reason) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (target == PngTarget::RegularFile ? O_NONBLOCK : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat status = {};
    if (target == PngTarget::RegularFile && (::fstat(fd, &status) != 0 || !is_dev_null(status))) {
        reason = not_regular_reason(status.st_mode);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        reason = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// The whole picture into `call.file`, flushed; false with call.reason.
bool encode_to(PngCall& call, int width, int height, const std::uint8_t* rgb, const PngText& text) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &call, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool made = png && info;  // (destroying the structs below nulls both pointers)
    Texts texts;
    fill_texts(texts, text);
    bool ok = made;
    if (made) {
        png_set_write_fn(png, &call, write_to_file, flush_file);
        ok = encode(png, info, width, height, rgb, &texts);
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!made) call.reason = "out of memory";
    if (ok && std::fflush(call.file) != 0) {
        ok = false;
        call.reason = std::strerror(errno);
    }
    return ok;
}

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
bool open_reader(PngCall& call, ReadStructs& reader, std::string* error, const PngLimits& limits) {
    png_byte signature[8];
    if (call.file) {
        const std::size_t got = std::fread(signature, 1, sizeof signature, call.file);
        if (got != sizeof signature && std::ferror(call.file)) {
            set_error(error, std::strerror(errno));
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
        call.offset = sizeof signature;
    }
    call.max_allocation = limits.max_chunk_bytes;
    reader.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &call, on_png_error, on_png_warning, &call,
                                          limited_malloc, limited_free);
    reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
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
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (!rows_of_rgb || interlaced) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    if ((channels != 3 && channels != 4) || (channels == 3 && interlaced) ||
        png_get_rowbytes(png, info) != static_cast<std::size_t>(channels) * width)
        png_error(png, "unexpected row size");
    header->width = width;
    header->height = height;
    header->interlaced = interlaced;
    header->channels = channels;
    return true;
}

// Pixel memory made by decode_whole once the header has passed the limits.
struct Decoded {
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
};

// Every row, after read_header.
bool decode_whole(png_structp png, const Header* header, Decoded* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(header->channels) * header->width;
    out->rgba.resize(row_bytes * header->height);
    out->rows.resize(header->height);
    for (png_uint_32 y = 0; y < header->height; ++y) out->rows[y] = out->rgba.data() + row_bytes * y;
    png_read_image(png, out->rows.data());
    png_read_end(png, nullptr);
    return true;
}

bool read_from(PngCall& call, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    ReadStructs reader;
    if (!open_reader(call, reader, error, limits)) return false;
    Header header;
    Decoded decoded;
    if (!read_header(reader.png, reader.info, &limits, false, &header) ||
        !decode_whole(reader.png, &header, &decoded)) {
        set_read_error(call, error);
        return false;
    }
    picture.width = static_cast<int>(header.width);
    picture.height = static_cast<int>(header.height);
    picture.rgba = std::move(decoded.rgba);
    return true;
}

// The rows between the decoding thread and the sink's: a ring of kRingRows
// rows, filled kBlockRows at a time. The decoder writes a block only into
// rows the sink is done with, and publishes it whole.
class RowRing {
public:
    static constexpr png_uint_32 kBlockRows = 16;
    static constexpr png_uint_32 kRingRows = 4 * kBlockRows;

    explicit RowRing(const Header& header)
        : row_bytes_(static_cast<std::size_t>(header.channels) * header.width), rows_(row_bytes_ * kRingRows) {}

    std::uint8_t* row(png_uint_32 y) { return rows_.data() + row_bytes_ * (y % kRingRows); }

    // Decoder: waits until rows y .. y + kBlockRows - 1 are free; false when
    // the sink gave up.
    bool wait_for_room(png_uint_32 y) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || y + kBlockRows <= released_ + kRingRows; });
        return !cancelled_;
    }
    // Decoder: rows before `end` are whole.
    void publish(png_uint_32 end) {
        {
            const std::lock_guard lock(mutex_);
            published_ = end;
        }
        changed_.notify_all();
    }
    // Decoder: no more rows come.
    void finish() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }
    // Sink: the rows published, once there are more than `next` or the
    // decoder finished.
    png_uint_32 wait_for_rows(png_uint_32 next) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_ || published_ > next; });
        return published_;
    }
    // Sink: rows before `end` may be written again.
    void release(png_uint_32 end) {
        {
            const std::lock_guard lock(mutex_);
            released_ = end;
        }
        changed_.notify_all();
    }
    void cancel() {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }

private:
    std::size_t row_bytes_;
    std::vector<std::uint8_t> rows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    png_uint_32 published_ = 0;
    png_uint_32 released_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
};

// Rows first .. end - 1 into the ring, after read_header; with `last`, the
// rest of the file (its end chunks) read and checked too.
bool decode_rows(png_structp png, RowRing* ring, png_uint_32 first, png_uint_32 end, bool last) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (png_uint_32 y = first; y < end; ++y) png_read_row(png, ring->row(y), nullptr);
    if (last) png_read_end(png, nullptr);
    return true;
}

// Every row into the ring, a block at a time; run on the decoding thread.
bool decode_into(png_structp png, const Header& header, RowRing& ring) {
    for (png_uint_32 y = 0; y < header.height; y += RowRing::kBlockRows) {
        const png_uint_32 end = std::min(y + RowRing::kBlockRows, header.height);
        if (!ring.wait_for_room(y) || !decode_rows(png, &ring, y, end, end == header.height)) return false;
        ring.publish(end);
    }
    return true;
}

// RGB pixels with an alpha of 255, as libpng's filler gives them.
void add_alpha(const std::uint8_t* rgb, std::size_t pixels, std::uint8_t* rgba) {
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 0xFF;
    }
}

// Rows next .. ready - 1 of the ring to the sink, RGB rows given their
// alpha first (in `rgba`, room for the ring's rows).
void hand_rows(RowRing& ring, const Header& header, PngRowSink& sink, png_uint_32 next, png_uint_32 ready,
               std::vector<std::uint8_t>& rgba) {
    while (next < ready) {
        const png_uint_32 count = std::min(ready - next, RowRing::kRingRows - next % RowRing::kRingRows);
        const std::uint8_t* rows = ring.row(next);
        if (header.channels == 3) {
            add_alpha(rows, std::size_t{header.width} * count, rgba.data());
            rows = rgba.data();
        }
        sink.rows(static_cast<int>(next), static_cast<int>(count), rows);
        next += count;
    }
}

std::vector<std::uint8_t> alpha_room(const Header& header) {
    return std::vector<std::uint8_t>(header.channels == 3 ? 4 * std::size_t{header.width} * RowRing::kRingRows : 0);
}

// The sink's side: each block of rows as the decoder publishes it.
void hand_over(RowRing& ring, const Header& header, PngRowSink& sink) {
    std::vector<std::uint8_t> rgba = alpha_room(header);
    for (png_uint_32 next = 0; next < header.height;) {
        const png_uint_32 ready = ring.wait_for_rows(next);
        if (ready <= next) return;  // the decoder failed
        hand_rows(ring, header, sink, next, ready, rgba);
        next = ready;
        ring.release(next);
    }
}

// One thread: each block inflated, then handed to the sink, in turn.
bool decode_in_turn(png_structp png, const Header& header, RowRing& ring, PngRowSink& sink) {
    std::vector<std::uint8_t> rgba = alpha_room(header);
    for (png_uint_32 y = 0; y < header.height; y += RowRing::kBlockRows) {
        const png_uint_32 end = std::min(y + RowRing::kBlockRows, header.height);
        if (!decode_rows(png, &ring, y, end, end == header.height)) return false;
        hand_rows(ring, header, sink, y, end, rgba);
    }
    return true;
}

// Whether the process may run on more than one core (a Pi Zero has one).
bool second_core_to_be_had() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    return sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1;
}

bool read_rows_from(PngCall& call, PngRowSink& sink, std::string* error, const PngLimits& limits,
                    RowDecoding decoding) {
    if (decoding == RowDecoding::OnASecondCore && !second_core_to_be_had()) decoding = RowDecoding::InTurn;
    ReadStructs reader;
    if (!open_reader(call, reader, error, limits)) return false;
    Header header;
    if (!read_header(reader.png, reader.info, &limits, true, &header)) {
        set_read_error(call, error);
        return false;
    }
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const auto whole = [&] {
        sink.begin(width, height);
        Decoded decoded;
        if (!decode_whole(reader.png, &header, &decoded)) {
            set_read_error(call, error);
            return false;
        }
        RgbaPicture picture{width, height, {}};
        if (header.channels == 3) {
            picture.rgba.resize(4 * std::size_t{header.width} * header.height);
            add_alpha(decoded.rgba.data(), std::size_t{header.width} * header.height, picture.rgba.data());
        } else {
            picture.rgba = std::move(decoded.rgba);
        }
        sink.whole(std::move(picture));
        return true;
    };
    if (header.interlaced) return whole();
    RowRing ring(header);
    if (decoding == RowDecoding::InTurn) {
        sink.begin(width, height);
        if (decode_in_turn(reader.png, header, ring, sink)) return true;
        set_read_error(call, error);
        return false;
    }
    bool decoded = false;
    std::thread decoder;
    try {
        decoder = std::thread([&] {
            decoded = decode_into(reader.png, header, ring);
            ring.finish();
        });
    } catch (const std::system_error&) {
        return whole();  // no thread to be had: the rows at the end, in one block
    }
    // The sink gets ready while the first rows are inflated.
    try {
        sink.begin(width, height);
        hand_over(ring, header, sink);
    } catch (...) {
        ring.cancel();
        decoder.join();
        throw;
    }
    decoder.join();
    if (!decoded) {
        set_read_error(call, error);
        return false;
    }
    return true;
}

}  // namespace

bool read_png_rows(std::span<const std::uint8_t> bytes, PngRowSink& sink, std::string* error,
                   const PngLimits& limits, RowDecoding decoding) {
    PngCall call;
    call.bytes = bytes;
    return read_rows_from(call, sink, error, limits, decoding);
}

bool read_png_rows(std::FILE* file, PngRowSink& sink, std::string* error, const PngLimits& limits,
                   RowDecoding decoding) {
    PngCall call;
    call.file = file;
    return read_rows_from(call, sink, error, limits, decoding);
}

std::string not_regular_reason(unsigned mode) {
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISDIR(mode)  ? "a directory"
                                        : nullptr;
    if (S_ISREG(mode)) return {};
    return kind ? std::string(kind) + ", not a regular file" : "not a regular file";
}

bool is_dev_null(const struct stat& status) {
    struct stat null_status = {};
    return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null_status) == 0 && S_ISCHR(null_status.st_mode) &&
           status.st_rdev == null_status.st_rdev;
}

std::string temporary_png_final_name(std::string_view name) {
    const std::size_t mark = name.rfind(kPartMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark <= 1) return {};
    return std::string(name.substr(1, mark - 1));
}

bool write_rgb_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                   const PngText& text, std::string* error, PngTarget target) {
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width > 0 ? width : 0);
    if (width <= 0 || height <= 0 || rgb.size() != row_bytes * static_cast<std::size_t>(height)) {
        set_error(error, "bad picture size");
        return false;
    }
    std::string reason;
    Destination destination;
    if (!find_destination(path, target, destination, reason)) {
        set_error(error, reason);
        return false;
    }
    PngCall call;
    call.file =
        destination.final_path.empty() ? open_in_place(path, target, reason) : open_temporary(destination, reason);
    if (!call.file) {
        set_error(error, reason);
        return false;
    }
    bool ok = encode_to(call, width, height, rgb.data(), text);
    if (std::fclose(call.file) != 0 && ok) {
        ok = false;
        call.reason = std::strerror(errno);
    }
    if (ok && !destination.temporary.empty() &&
        std::rename(destination.temporary.c_str(), destination.final_path.c_str()) != 0) {
        ok = false;
        call.reason = std::strerror(errno);
    }
    if (!ok) {
        if (!destination.temporary.empty()) ::unlink(destination.temporary.c_str());
        set_error(error, call.reason.empty() ? "write failed" : call.reason);
    }
    return ok;
}

bool write_rgb_png(std::FILE* file, int width, int height, std::span<const std::uint8_t> rgb, const PngText& text,
                   std::string* error) {
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width > 0 ? width : 0);
    if (width <= 0 || height <= 0 || rgb.size() != row_bytes * static_cast<std::size_t>(height)) {
        set_error(error, "bad picture size");
        return false;
    }
    PngCall call;
    call.file = file;
    const bool ok = encode_to(call, width, height, rgb.data(), text);
    if (!ok) set_error(error, call.reason.empty() ? "write failed" : call.reason);
    return ok;
}

bool read_png(std::FILE* file, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    PngCall call;
    call.file = file;
    return read_from(call, picture, error, limits);
}

bool read_png(std::span<const std::uint8_t> bytes, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    PngCall call;
    call.bytes = bytes;
    return read_from(call, picture, error, limits);
}

bool read_png(const std::string& path, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        set_error(error, std::strerror(errno));
        return false;
    }
    return read_png(file.get(), picture, error, limits);
}

}  // namespace epd_pictures

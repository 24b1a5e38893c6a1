// PNG writing, and reading a whole picture, through libpng (the steps they
// share with read_png_rows are png_reading.h's).
#include "png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "png_reading.h"

namespace epd_pictures {

namespace {

using namespace png_reading;

// png_error does not return: it jumps back to the setjmp in encode. The system's reason therefore
// has to be stored in the call before it, or the caller would lose why the write failed.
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

// Two records are the most fill_texts can make. They hold pointers and no text of their own, so
// the PngText they were filled from must outlive the encoding.
struct Texts {
    png_text records[2]{};
    int count = 0;
};

void fill_texts(Texts& texts, const PngText& text) {
    for (const auto& [key, value] : {std::pair{"Software", &text.software}, std::pair{"Comment", &text.comment}}) {
        if (value->empty()) continue;
        // count moves on only for a text that is kept, so the records stay packed: with no
        // software and a comment, the comment lands in records[0] and count is 1.
        png_text& record = texts.records[texts.count++];
        record.compression = PNG_TEXT_COMPRESSION_NONE;
        record.key = const_cast<png_charp>(key);
        record.text = const_cast<png_charp>(value->c_str());
    }
}

bool encode(png_structp png, png_infop info, int width, int height, const std::uint8_t* rgb, Texts* texts) {
    // A libpng error in the calls below comes back to this line with a nonzero value, and the
    // function returns false. The jump runs no destructors, so keep objects that own memory out of
    // this function; the structs and texts belong to encode_to.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The texts must be set before png_write_info, which writes them ahead of the pixels;
    // png_write_end gets no info and so adds no further records.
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
        // ENOENT alone means a new file. Another failure, such as a directory that may not be
        // searched, ends the write here with the system's reason.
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
        // final_path stays empty, and that is what makes write_rgb_png choose open_in_place.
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
    // Shared by all calls in the process, and atomic so that two threads writing the same picture
    // get different numbers; the process id keeps separate processes apart.
    static std::atomic<unsigned> counter = 0;
    const std::size_t slash = destination.final_path.rfind('/');
    // dir keeps its slash, so "out/a.png" gives a temporary such as "out/.a.png.part-1234-0".
    // Being in the same directory lets rename put it in place in one step, without copying.
    const std::string dir = slash == std::string::npos ? std::string() : destination.final_path.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? destination.final_path : destination.final_path.substr(slash + 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string temporary =
            dir + "." + name + std::string(kPartMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // A temporary left by an earlier process with the same id may hold this name; the next
            // number is tried, up to 1000 times.
            if (errno == EEXIST) continue;
            reason = std::strerror(errno);
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            // Stored before close and unlink, since either may change errno.
            reason = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return nullptr;
        }
        // Recorded only once this call has made and opened the file, so the clean-up in
        // write_rgb_png cannot remove a file it did not create.
        destination.temporary = temporary;
        return file;
    }
    reason = std::strerror(EEXIST);
    return nullptr;
}

// A device or FIFO. For RegularFile only /dev/null gets here; it is opened
// without blocking and checked again, in case the path changed meanwhile.
std::FILE* open_in_place(const std::string& path, PngTarget target, std::string& reason) {
    // Without O_NONBLOCK, opening a FIFO that has no reader would wait for one. O_NOCTTY keeps a
    // terminal from becoming the process's controlling one, and with no O_CREAT a path that has
    // vanished is an error, not a new file.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (target == PngTarget::RegularFile ? O_NONBLOCK : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat status = {};
    // The check is on the open descriptor, not the path, so it describes the very file that will
    // be written.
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
    // Reached after a failed encode too, because encode turns libpng's jump into an ordinary
    // return.
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!made) call.reason = "out of memory";
    // Bytes may still sit in the stream's buffer, so a full disk can show up only at this point.
    if (ok && std::fflush(call.file) != 0) {
        ok = false;
        call.reason = std::strerror(errno);
    }
    return ok;
}

bool read_from(PngCall& call, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    ReadStructs reader;
    if (!open_reader(call, reader, error, limits)) return false;
    Header header;
    Decoded decoded;
    // The order matters: read_header applies the limits, and decode_whole, which makes the pixels,
    // runs only if it succeeds. picture is assigned after both, so a failure leaves it unchanged.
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

}  // namespace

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
    // Compares device numbers, not paths, so another node for the same device counts as well.
    return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null_status) == 0 && S_ISCHR(null_status.st_mode) &&
           status.st_rdev == null_status.st_rdev;
}

std::string temporary_png_final_name(std::string_view name) {
    const std::size_t mark = name.rfind(kPartMark);
    // The last mark counts, and at least one character must stand between the dot and the mark. In
    // ".a.png.part-1234-0" the mark is at 6, which gives the five characters "a.png"; ".part-5"
    // has it at 0 and gives nothing.
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark <= 1) return {};
    return std::string(name.substr(1, mark - 1));
}

bool write_rgb_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                   const PngText& text, std::string* error, PngTarget target) {
    // A negative width is taken as 0 before the cast, which would otherwise make it huge. A 10 x 2
    // picture needs exactly 60 bytes.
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
    // fclose stands first in the condition so that the file is closed after a failed encode as
    // well; its own error is kept only if nothing failed earlier. Closing comes before the rename,
    // so a late write error still prevents the replacement.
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
        // Covers a failed rename too; a file written in place has no temporary and is left alone.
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
    // The stream remains the caller's: encode_to flushes it, and nothing here closes it.
    call.file = file;
    const bool ok = encode_to(call, width, height, rgb.data(), text);
    if (!ok) set_error(error, call.reason.empty() ? "write failed" : call.reason);
    return ok;
}

bool read_png(FileSource& source, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    PngCall call;
    // The call only points at source, which has to live until read_from returns.
    call.source = &source;
    return read_from(call, picture, error, limits);
}

bool read_png(std::FILE* file, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    FileSource source(file);
    return read_png(source, picture, error, limits);
}

bool read_png(std::span<const std::uint8_t> bytes, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    PngCall call;
    call.bytes = bytes;
    return read_from(call, picture, error, limits);
}

bool read_png(const std::string& path, RgbaPicture& picture, std::string* error, const PngLimits& limits) {
    // Closes the file on each way out, and does nothing if fopen gave null.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        set_error(error, std::strerror(errno));
        return false;
    }
    return read_png(file.get(), picture, error, limits);
}

}  // namespace epd_pictures

#include "picture_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "jpeg_file.h"
#include "picture_to_inks.h"

namespace epd_show {

namespace {

bool looks_like_png(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

// A file's bytes, in memory that is not cleared before they are read into it.
class FileBytes {
public:
    std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }

    // At most `limit` + 1 bytes from `file`: more means more than `limit`.
    // False when it cannot be read.
    bool read(std::FILE* file, std::size_t limit) {
        // A regular file's size is known: room for it at once, not by doubling.
        struct stat status = {};
        std::size_t room = std::size_t{1} << 16;
        if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
            room = std::min<std::size_t>(static_cast<std::size_t>(status.st_size), limit) + 1;
        for (;;) {
            if (size_ == capacity_) grow(std::min(std::max(room, 2 * capacity_), limit + 1));
            const std::size_t wanted = capacity_ - size_;
            const std::size_t got = std::fread(data_.get() + size_, 1, wanted, file);
            size_ += got;
            if (got < wanted || size_ > limit) break;
        }
        return !std::ferror(file);
    }

    void release() {
        data_.reset();
        size_ = capacity_ = 0;
    }

private:
    void grow(std::size_t capacity) {
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[capacity]);
        std::copy_n(data_.get(), size_, data.get());
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// All of a stream, at most kMaxFileBytes.
bool read_all(std::FILE* file, FileBytes& bytes, std::string& error) {
    if (!bytes.read(file, kMaxFileBytes)) {
        error = std::strerror(errno);
        return false;
    }
    if (bytes.span().size() > kMaxFileBytes) {
        error = "file too large (more than " + std::to_string(kMaxFileBytes >> 20) + " MiB)";
        return false;
    }
    return true;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// `path` opened for reading; null, with the system's reason in `error`, when
// it cannot be.
File open_file(const std::string& path, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) error = std::strerror(errno);
    return file;
}

// The bytes of the file `path`, or of standard input for "-".
bool read_file(const std::string& path, FileBytes& bytes, std::string& error) {
    if (path == "-") return read_all(stdin, bytes, error);
    const File file = open_file(path, error);
    return file && read_all(file.get(), bytes, error);
}

epd_pictures::PngLimits png_limits_of(const PictureLimits& limits) {
    epd_pictures::PngLimits png_limits;
    png_limits.max_side = limits.max_side;
    png_limits.max_pixels = limits.max_pixels;
    return png_limits;
}

// A PNG's rows into RowsToInks when it takes the picture, else into a whole
// picture for picture_to_inks.
class GlassRows : public epd_pictures::PngRowSink {
public:
    explicit GlassRows(const ShowSettings& settings) : settings_(settings) {}

    void begin(int width, int height) override {
        width_ = width;
        height_ = height;
        if (RowsToInks::takes(width, height, settings_)) road_.emplace(width, height, settings_);
    }
    void rows(int first, int count, const std::uint8_t* rgba) override {
        if (road_) {
            road_->add_rows(first, count, rgba);
            return;
        }
        const std::size_t row_bytes = 4 * static_cast<std::size_t>(width_);
        if (whole_.rgba.empty()) whole_ = {width_, height_, std::vector<std::uint8_t>(row_bytes * height_)};
        std::copy_n(rgba, row_bytes * count, whole_.rgba.data() + row_bytes * first);
    }
    void whole(epd_pictures::RgbaPicture&& picture) override {
        if (road_) {
            road_->add_rows(0, picture.height, picture.rgba.data());
        } else {
            whole_ = std::move(picture);
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }
    // Once every row is in; the whole picture, when one was kept, into `picture`.
    InkPicture finish(InkChoice& choice, epd_pictures::RgbaPicture& picture) {
        if (road_) return road_->finish(&choice);
        picture = std::move(whole_);
        return picture_to_inks(picture, settings_, &choice);
    }

private:
    ShowSettings settings_;
    int width_ = 0;
    int height_ = 0;
    std::optional<RowsToInks> road_;
    epd_pictures::RgbaPicture whole_;
};

// A PNG's glass, its rows from `read` (false: the reason is in the
// caller's error).
template <typename Read>
bool png_glass(const Read& read, const ShowSettings& settings, PictureGlass& out) {
    GlassRows rows(settings);
    if (!read(rows)) return false;
    PictureGlass result;
    result.loaded.format = PictureFormat::Png;
    result.loaded.stored_width = rows.width();
    result.loaded.stored_height = rows.height();
    result.glass = rows.finish(result.choice, result.loaded.picture);
    out = std::move(result);
    return true;
}

// Whether `file` is a regular file of at most kMaxFileBytes that starts as
// a PNG does; it is read again from its start either way.
bool is_png_file(std::FILE* file) {
    struct stat status = {};
    std::uint8_t start[8];
    const bool png = ::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
                     static_cast<std::uint64_t>(status.st_size) <= kMaxFileBytes &&
                     std::fread(start, 1, sizeof start, file) == sizeof start && looks_like_png(start);
    std::rewind(file);
    return png;
}

// load_picture, then picture_to_inks; `file`, when given, holds `bytes` and
// is let go between the two.
bool glass_of_whole(std::span<const std::uint8_t> bytes, const ShowSettings& settings, PictureGlass& out,
                    std::string& error, const PictureLimits& limits, FileBytes* file) {
    PictureGlass result;
    if (!load_picture(bytes, settings, result.loaded, error, limits)) return false;
    if (file) file->release();
    result.glass = picture_to_inks(result.loaded.picture, settings, &result.choice);
    out = std::move(result);
    return true;
}

// picture_glass for a file read whole, its bytes let go once a picture other
// than a PNG is decoded.
bool glass_of_read(FileBytes& bytes, const ShowSettings& settings, PictureGlass& out, std::string& error) {
    if (looks_like_png(bytes.span())) return picture_glass(bytes.span(), settings, out, error);
    return glass_of_whole(bytes.span(), settings, out, error, {}, &bytes);
}

}  // namespace

DecodeSize decode_size_for(int width, int height, const ShowSettings& settings) {
    if (width <= 0 || height <= 0) return {};
    const bool quarter = settings.rotation == 90 || settings.rotation == 270;
    const double turned_w = quarter ? height : width;
    const double turned_h = quarter ? width : height;
    // The size of the whole turned picture on the glass.
    double on_w = kGlassWidth, on_h = kGlassHeight;
    if (settings.fit != Fit::Stretch) {
        const double sx = kGlassWidth / turned_w, sy = kGlassHeight / turned_h;
        const double scale = settings.fit == Fit::Contain ? std::min(sx, sy) : std::max(sx, sy);
        on_w = turned_w * scale;
        on_h = turned_h * scale;
    }
    const int need_w = static_cast<int>(std::ceil(2 * on_w - 1e-9));
    const int need_h = static_cast<int>(std::ceil(2 * on_h - 1e-9));
    return quarter ? DecodeSize{need_h, need_w} : DecodeSize{need_w, need_h};
}

bool load_picture(std::span<const std::uint8_t> bytes, const ShowSettings& settings, LoadedPicture& loaded,
                  std::string& error, const PictureLimits& limits) {
    LoadedPicture out;
    if (looks_like_png(bytes)) {
        out.format = PictureFormat::Png;
        if (!epd_pictures::read_png(bytes, out.picture, &error, png_limits_of(limits))) return false;
        out.stored_width = out.picture.width;
        out.stored_height = out.picture.height;
    } else if (epd_pictures::looks_like_jpeg(bytes)) {
        out.format = PictureFormat::Jpeg;
        epd_pictures::JpegRequest request;
        request.min_size = [&settings](int width, int height) {
            const DecodeSize size = decode_size_for(width, height, settings);
            return epd_pictures::JpegSize{size.width, size.height};
        };
        request.limits.max_side = limits.max_side;
        request.limits.max_pixels = limits.max_pixels;
        epd_pictures::JpegDetails details;
        if (!epd_pictures::read_jpeg(bytes, out.picture, &error, request, &details)) return false;
        out.stored_width = details.stored_width;
        out.stored_height = details.stored_height;
        out.scale_denominator = details.scale_denominator;
        out.orientation = details.orientation;
        out.warning = std::move(details.warning);
    } else {
        error = "not a PNG or JPEG file";
        return false;
    }
    loaded = std::move(out);
    return true;
}

bool load_picture_file(const std::string& path, const ShowSettings& settings, LoadedPicture& loaded,
                       std::string& error) {
    FileBytes bytes;
    return read_file(path, bytes, error) && load_picture(bytes.span(), settings, loaded, error);
}

bool picture_glass(std::span<const std::uint8_t> bytes, const ShowSettings& settings, PictureGlass& out,
                   std::string& error, const PictureLimits& limits) {
    if (looks_like_png(bytes)) {
        return png_glass([&](GlassRows& rows) {
            return epd_pictures::read_png_rows(bytes, rows, &error, png_limits_of(limits));
        }, settings, out);
    }
    return glass_of_whole(bytes, settings, out, error, limits, nullptr);
}

bool picture_file_glass(const std::string& path, const ShowSettings& settings, PictureGlass& out,
                        std::string& error) {
    FileBytes bytes;
    if (path == "-") return read_all(stdin, bytes, error) && glass_of_read(bytes, settings, out, error);
    const File file = open_file(path, error);
    if (!file) return false;
    std::setvbuf(file.get(), nullptr, _IOFBF, std::size_t{1} << 16);
    // A PNG file is read as its rows are inflated, not into memory first.
    if (is_png_file(file.get())) {
        return png_glass([&](GlassRows& rows) {
            return epd_pictures::read_png_rows(file.get(), rows, &error, png_limits_of({}));
        }, settings, out);
    }
    return read_all(file.get(), bytes, error) && glass_of_read(bytes, settings, out, error);
}

std::string_view format_name(PictureFormat format) { return format == PictureFormat::Jpeg ? "JPEG" : "PNG"; }

}  // namespace epd_show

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

#include "file_source.h"
#include "jpeg_file.h"
#include "picture_to_inks.h"

namespace epd_pictures {

namespace {

bool looks_like_png(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A picture file opened and its first bytes read, which tell its format.
struct OpenedFile {
    File file{nullptr, std::fclose};  // null for standard input, which stays open
    std::FILE* stream = nullptr;
    std::uint8_t head[8] = {};
    std::size_t head_size = 0;
    PictureFormat format = PictureFormat::Png;

    std::span<const std::uint8_t> first_bytes() const { return {head, head_size}; }
    // Read from its start, no further than kMaxFileBytes.
    FileSource source() const {
        return FileSource(stream, first_bytes(), kMaxFileBytes);
    }
};

// `path` ("-": standard input) opened, a regular file over kMaxFileBytes
// refused by its size, and the format told from the first bytes before
// anything more is read. False with the reason in `error`.
bool open_picture(const std::string& path, OpenedFile& opened, std::string& error) {
    if (path == "-") {
        opened.stream = stdin;
    } else {
        opened.file.reset(std::fopen(path.c_str(), "rb"));
        opened.stream = opened.file.get();
        if (!opened.stream) {
            error = std::strerror(errno);
            return false;
        }
        std::setvbuf(opened.stream, nullptr, _IOFBF, std::size_t{1} << 16);
    }
    struct stat status = {};
    if (::fstat(::fileno(opened.stream), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) > kMaxFileBytes) {
        error = too_long_reason(kMaxFileBytes);
        return false;
    }
    opened.head_size = std::fread(opened.head, 1, sizeof opened.head, opened.stream);
    if (opened.head_size < sizeof opened.head && std::ferror(opened.stream)) {
        error = std::strerror(errno);
        return false;
    }
    if (looks_like_png(opened.first_bytes())) {
        opened.format = PictureFormat::Png;
    } else if (looks_like_jpeg(opened.first_bytes())) {
        opened.format = PictureFormat::Jpeg;
    } else {
        error = "not a PNG or JPEG file";
        return false;
    }
    return true;
}

PngLimits png_limits_of(const PictureLimits& limits) {
    PngLimits png_limits;
    png_limits.max_side = limits.max_side;
    png_limits.max_pixels = limits.max_pixels;
    png_limits.memory_budget = limits.memory_budget;
    return png_limits;
}

// A PNG's rows into RowsToInks when it takes the picture, else into a whole
// picture for picture_to_inks.
class GlassRows : public PngRowSink {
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
    // A picture the fit cannot take by rows (a quarter turn) is kept whole.
    bool keeps_whole(int width, int height) const override { return !RowsToInks::takes(width, height, settings_); }
    void whole(RgbaPicture&& picture) override {
        if (road_) {
            road_->add_rows(0, picture.height, picture.rgba.data());
        } else {
            whole_ = std::move(picture);
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }
    // Once every row is in; the whole picture, when one was kept, into `picture`.
    InkPicture finish(InkChoice& choice, RgbaPicture& picture) {
        if (road_) return road_->finish(&choice);
        picture = std::move(whole_);
        return picture_to_inks(picture, settings_, &choice);
    }

private:
    ShowSettings settings_;
    int width_ = 0;
    int height_ = 0;
    std::optional<RowsToInks> road_;
    RgbaPicture whole_;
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

// A JPEG from `source` (the bytes or a file) decoded for `settings`.
template <typename Source>
bool load_jpeg(Source& source, const ShowSettings& settings, LoadedPicture& out, std::string& error,
               const PictureLimits& limits) {
    out.format = PictureFormat::Jpeg;
    JpegRequest request;
    request.min_size = [&settings](int width, int height) {
        const DecodeSize size = decode_size_for(width, height, settings);
        return JpegSize{size.width, size.height};
    };
    request.limits.max_side = limits.max_side;
    request.limits.max_pixels = limits.max_pixels;
    request.limits.memory_budget = limits.memory_budget;
    JpegDetails details;
    if (!read_jpeg(source, out.picture, &error, request, &details)) return false;
    out.stored_width = details.stored_width;
    out.stored_height = details.stored_height;
    out.scale_denominator = details.scale_denominator;
    out.orientation = details.orientation;
    out.warning = std::move(details.warning);
    return true;
}

// A picture from `source` (the bytes or a file) of `format`.
template <typename Source>
bool load_from(Source& source, PictureFormat format, const ShowSettings& settings, LoadedPicture& loaded,
               std::string& error, const PictureLimits& limits) {
    LoadedPicture out;
    if (format == PictureFormat::Png) {
        out.format = PictureFormat::Png;
        if (!read_png(source, out.picture, &error, png_limits_of(limits))) return false;
        out.stored_width = out.picture.width;
        out.stored_height = out.picture.height;
    } else if (!load_jpeg(source, settings, out, error, limits)) {
        return false;
    }
    loaded = std::move(out);
    return true;
}

// The glass of a picture from `source` (the bytes or a file) of `format`: a
// PNG's rows into the fit as they are inflated, a JPEG decoded whole first.
template <typename Source>
bool glass_from(Source& source, PictureFormat format, const ShowSettings& settings, PictureGlass& out,
                std::string& error, const PictureLimits& limits,
                RowDecoding decoding = RowDecoding::OnASecondCore) {
    if (format == PictureFormat::Png) {
        return png_glass([&](GlassRows& rows) {
            return read_png_rows(source, rows, &error, png_limits_of(limits), decoding);
        }, settings, out);
    }
    PictureGlass result;
    if (!load_from(source, format, settings, result.loaded, error, limits)) return false;
    result.glass = picture_to_inks(result.loaded.picture, settings, &result.choice);
    out = std::move(result);
    return true;
}

// The format of a picture in memory, told from its first bytes.
bool format_of(std::span<const std::uint8_t> bytes, PictureFormat& format, std::string& error) {
    if (looks_like_png(bytes)) {
        format = PictureFormat::Png;
    } else if (looks_like_jpeg(bytes)) {
        format = PictureFormat::Jpeg;
    } else {
        error = "not a PNG or JPEG file";
        return false;
    }
    return true;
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
    PictureFormat format;
    return format_of(bytes, format, error) && load_from(bytes, format, settings, loaded, error, limits);
}

bool load_picture_file(const std::string& path, const ShowSettings& settings, LoadedPicture& loaded,
                       std::string& error) {
    OpenedFile opened;
    if (!open_picture(path, opened, error)) return false;
    FileSource source = opened.source();
    return load_from(source, opened.format, settings, loaded, error, {});
}

bool picture_glass(std::span<const std::uint8_t> bytes, const ShowSettings& settings, PictureGlass& out,
                   std::string& error, const PictureLimits& limits, RowDecoding decoding) {
    PictureFormat format;
    return format_of(bytes, format, error) && glass_from(bytes, format, settings, out, error, limits, decoding);
}

bool picture_file_glass(const std::string& path, const ShowSettings& settings, PictureGlass& out,
                        std::string& error) {
    OpenedFile opened;
    if (!open_picture(path, opened, error)) return false;
    FileSource source = opened.source();
    return glass_from(source, opened.format, settings, out, error, {});
}

std::string_view format_name(PictureFormat format) { return format == PictureFormat::Jpeg ? "JPEG" : "PNG"; }

}  // namespace epd_pictures

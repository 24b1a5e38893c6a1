#include "picture_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg_file.h"
#include "picture_to_inks.h"

namespace epd_show {

namespace {

bool looks_like_png(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

// All of a stream, at most kMaxFileBytes.
bool read_all(std::FILE* file, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::uint8_t block[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        bytes.insert(bytes.end(), block, block + got);
        if (bytes.size() > kMaxFileBytes) {
            error = "file too large (more than " + std::to_string(kMaxFileBytes >> 20) + " MiB)";
            return false;
        }
        if (got < sizeof block) break;
    }
    if (std::ferror(file)) {
        error = std::strerror(errno);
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
    LoadedPicture out;
    if (looks_like_png(bytes)) {
        out.format = PictureFormat::Png;
        epd_pictures::PngLimits png_limits;
        png_limits.max_side = limits.max_side;
        png_limits.max_pixels = limits.max_pixels;
        if (!epd_pictures::read_png(bytes, out.picture, &error, png_limits)) return false;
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
    std::vector<std::uint8_t> bytes;
    if (path == "-") {
        if (!read_all(stdin, bytes, error)) return false;
    } else {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file) {
            error = std::strerror(errno);
            return false;
        }
        if (!read_all(file.get(), bytes, error)) return false;
    }
    return load_picture(bytes, settings, loaded, error);
}

std::string_view format_name(PictureFormat format) { return format == PictureFormat::Jpeg ? "JPEG" : "PNG"; }

}  // namespace epd_show

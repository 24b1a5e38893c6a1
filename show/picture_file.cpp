#include "picture_file.h"

#include <cerrno>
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

DecodeSize decode_size_for(int rotation) {
    const bool quarter = rotation == 90 || rotation == 270;
    return quarter ? DecodeSize{2 * kGlassHeight, 2 * kGlassWidth} : DecodeSize{2 * kGlassWidth, 2 * kGlassHeight};
}

bool load_picture(std::span<const std::uint8_t> bytes, DecodeSize size, LoadedPicture& loaded, std::string& error) {
    LoadedPicture out;
    if (looks_like_png(bytes)) {
        out.format = PictureFormat::Png;
        if (!epd_pictures::read_png(bytes, out.picture, &error)) return false;
        out.stored_width = out.picture.width;
        out.stored_height = out.picture.height;
    } else if (epd_pictures::looks_like_jpeg(bytes)) {
        out.format = PictureFormat::Jpeg;
        epd_pictures::JpegRequest request;
        request.min_width = size.width;
        request.min_height = size.height;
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

bool load_picture_file(const std::string& path, DecodeSize size, LoadedPicture& loaded, std::string& error) {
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
    return load_picture(bytes, size, loaded, error);
}

std::string_view format_name(PictureFormat format) { return format == PictureFormat::Jpeg ? "JPEG" : "PNG"; }

}  // namespace epd_show

// Fuzz target: epaper_show's road from file bytes to the panel's frame images.
//
// The first byte picks the turn, the fit, the dither, the levels, the
// contrast and the inks; the rest is read as
// a PNG or JPEG file, told apart by its signature as the program does (with
// smaller size limits than the program's, so that each input stays quick),
// and, when it decodes, mapped to the glass and laid out as the two frame
// images. For a PNG the program's own road (picture_glass: the rows into the
// fit as they are inflated) must give the same glass or the same refusal
// (for a JPEG that road is this one). Its rows are inflated in turn on this
// thread, and for one PNG input in kThreadShare, chosen by a hash of the
// input (so a rerun chooses the same), on a second thread as the program
// inflates them: a thread for every input would cost more than the check.
// A JPEG read from a stream, as the program reads a file, must give the
// picture read from memory or the same refusal (checked for one JPEG input
// in kStreamShare, by the same hash). Any crash, sanitizer report or broken promise of the module (glass size,
// ink values, frame padding) is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "file_source.h"
#include "fuzz_check.h"
#include "jpeg_file.h"
#include "panel_planes.h"
#include "picture_file.h"
#include "picture_to_inks.h"

namespace {

void require(bool condition, const char* what) { fuzz_check::require(condition, "show_fuzz", what); }

// FNV-1a.
std::uint32_t hash_of(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

bool starts_as_png(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= sizeof kSignature && std::equal(kSignature, kSignature + sizeof kSignature, bytes.begin());
}

constexpr std::uint32_t kThreadShare = 8;
constexpr std::uint32_t kStreamShare = 4;

// The JPEG `file` read from a stream as load_picture_file reads one: the
// picture load_picture gave, or the same refusal.
void check_jpeg_stream(std::span<const std::uint8_t> file, const epd_pictures::ShowSettings& settings,
                       const epd_pictures::PictureLimits& limits, bool decoded,
                       const epd_pictures::LoadedPicture& loaded, const std::string& error) {
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(file.data()), file.size(), "rb");
    if (!stream) return;
    epd_pictures::FileSource source(stream);
    epd_pictures::JpegRequest request;
    request.min_size = [&settings](int width, int height) {
        const epd_pictures::DecodeSize size = epd_pictures::decode_size_for(width, height, settings);
        return epd_pictures::JpegSize{size.width, size.height};
    };
    request.limits.max_side = limits.max_side;
    request.limits.max_pixels = limits.max_pixels;
    epd_pictures::RgbaPicture picture;
    std::string reason;
    const bool read = epd_pictures::read_jpeg(source, picture, &reason, request);
    std::fclose(stream);
    require(read == decoded && reason == error, "a JPEG from a stream refused otherwise than from memory");
    require(!read || (picture.width == loaded.picture.width && picture.height == loaded.picture.height &&
                      picture.rgba == loaded.picture.rgba),
            "a JPEG from a stream giving other pixels than from memory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    epd_pictures::ShowSettings settings;
    settings.rotation = 90 * (choice & 0x03);
    settings.fit = static_cast<epd_pictures::Fit>(((choice >> 2) & 0x03) % 3);
    settings.dither = static_cast<epd_pictures::Dither>(((choice >> 4) & 0x07) % 5);
    settings.levels = static_cast<epd_pictures::Levels>(((choice >> 4) & 0x03) % 3);
    settings.inks = (choice & 0x80) != 0 ? epd_pictures::Inks::Bw : epd_pictures::Inks::Bwr;
    settings.contrast = (choice & 0x40) != 0 ? ((choice & 0x20) != 0 ? 100 : -60) : 0;

    epd_pictures::LoadedPicture loaded;
    std::string error;
    const epd_pictures::PictureLimits limits{1024, 1u << 18};
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const bool decoded = epd_pictures::load_picture(file, settings, loaded, error, limits);
    const bool other_road = starts_as_png(file);
    epd_pictures::PictureGlass shown;
    if (other_road) {
        const auto decoding = hash_of(file) % kThreadShare == 0 ? epd_pictures::RowDecoding::OnASecondCore
                                                                : epd_pictures::RowDecoding::InTurn;
        std::string shown_error;
        const bool shown_ok = epd_pictures::picture_glass(file, settings, shown, shown_error, limits, decoding);
        require(shown_ok == decoded && shown_error == error, "the program's road refusing otherwise");
    } else if (epd_pictures::looks_like_jpeg(file) && hash_of(file) % kStreamShare == 0) {
        check_jpeg_stream(file, settings, limits, decoded, loaded, error);
    }
    if (!decoded) {
        require(!error.empty() && error.find('\n') == std::string::npos, "a refusal without a one-line reason");
        return 0;
    }
    const epd_pictures::RgbaPicture& picture = loaded.picture;
    require(loaded.warning.find('\n') == std::string::npos, "a warning of more than one line");
    require(picture.width > 0 && picture.height > 0 &&
                picture.rgba.size() == 4 * static_cast<std::size_t>(picture.width) * picture.height,
            "a decoded picture without pixels or with pixel bytes other than width x height x 4");

    const epd_pictures::InkPicture glass = epd_pictures::picture_to_inks(picture, settings);
    require(!other_road || shown.glass == glass, "the program's road giving another glass");
    require(glass.width == epd_pictures::kGlassWidth && glass.height == epd_pictures::kGlassHeight &&
                glass.inks.size() == static_cast<std::size_t>(glass.width) * glass.height,
            "a glass of another size than the panel's");
    for (const epd_pictures::Ink ink : glass.inks) {
        require(static_cast<int>(ink) < epd_pictures::kInkCount, "a fourth ink");
        require(settings.inks == epd_pictures::Inks::Bwr || ink != epd_pictures::Ink::Red,
                "red with black and white only");
    }
    const epd_pictures::PanelPlanes planes = epd_pictures::panel_planes(glass);
    for (int row = 0; row < epd_pictures::kGlassWidth; ++row) {
        const std::size_t last = static_cast<std::size_t>(row) * epd_pictures::kPlaneRowBytes + 15;
        require((planes.black[last] & 0x3F) == 0x3F && (planes.red[last] & 0x3F) == 0x3F,
                "a frame row's padding bits not left white");
    }
    return 0;
}

// Fuzz target: epaper_show's road from file bytes to the panel's frame images.
//
// The first byte picks the turn, the fit, the dither, the levels, the
// contrast and the inks; the rest is read as
// a PNG or JPEG file, told apart by its signature as the program does (with
// smaller size limits than the program's, so that each input stays quick),
// and, when it decodes, mapped to the glass and laid out as the two frame
// images. The program's own road (picture_glass: a PNG's rows into the fit
// as they are inflated) must give the same glass or the same refusal. Any
// crash, sanitizer report or broken promise of the module (glass size, ink
// values, frame padding) is a finding.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "panel_planes.h"
#include "picture_file.h"
#include "picture_to_inks.h"

namespace {

void require(bool condition, const char* what) { fuzz_check::require(condition, "show_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    epd_show::ShowSettings settings;
    settings.rotation = 90 * (choice & 0x03);
    settings.fit = static_cast<epd_show::Fit>(((choice >> 2) & 0x03) % 3);
    settings.dither = static_cast<epd_show::Dither>(((choice >> 4) & 0x07) % 5);
    settings.levels = static_cast<epd_show::Levels>(((choice >> 4) & 0x03) % 3);
    settings.inks = (choice & 0x80) != 0 ? epd_show::Inks::Bw : epd_show::Inks::Bwr;
    settings.contrast = (choice & 0x40) != 0 ? ((choice & 0x20) != 0 ? 100 : -60) : 0;

    epd_show::LoadedPicture loaded;
    std::string error;
    const epd_show::PictureLimits limits{1024, 1u << 18};
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const bool decoded = epd_show::load_picture(file, settings, loaded, error, limits);
    epd_show::PictureGlass shown;
    std::string shown_error;
    const bool shown_ok = epd_show::picture_glass(file, settings, shown, shown_error, limits);
    require(shown_ok == decoded && shown_error == error, "the program's road refusing otherwise");
    if (!decoded) {
        require(!error.empty() && error.find('\n') == std::string::npos, "a refusal without a one-line reason");
        return 0;
    }
    const epd_pictures::RgbaPicture& picture = loaded.picture;
    require(loaded.warning.find('\n') == std::string::npos, "a warning of more than one line");
    require(picture.width > 0 && picture.height > 0 &&
                picture.rgba.size() == 4 * static_cast<std::size_t>(picture.width) * picture.height,
            "a decoded picture without pixels or with pixel bytes other than width x height x 4");

    const epd_show::InkPicture glass = epd_show::picture_to_inks(picture, settings);
    require(shown.glass == glass, "the program's road giving another glass");
    require(glass.width == epd_show::kGlassWidth && glass.height == epd_show::kGlassHeight &&
                glass.inks.size() == static_cast<std::size_t>(glass.width) * glass.height,
            "a glass of another size than the panel's");
    for (const epd_show::Ink ink : glass.inks) {
        require(static_cast<int>(ink) < epd_pictures::kInkCount, "a fourth ink");
        require(settings.inks == epd_show::Inks::Bwr || ink != epd_show::Ink::Red, "red with black and white only");
    }
    const epd_show::PanelPlanes planes = epd_show::panel_planes(glass);
    for (int row = 0; row < epd_show::kGlassWidth; ++row) {
        const std::size_t last = static_cast<std::size_t>(row) * epd_show::kPlaneRowBytes + 15;
        require((planes.black[last] & 0x3F) == 0x3F && (planes.red[last] & 0x3F) == 0x3F,
                "a frame row's padding bits not left white");
    }
    return 0;
}

// Pictures: inks in the picture's own orientation, loaded through the
// picture-to-inks module epaper_show uses.
#include <algorithm>
#include <span>
#include <string>

#include "epaper/error.hpp"
#include "epaper/picture.hpp"
#include "picture_to_inks.h"
#include "png_file.h"

namespace epaper {

namespace {

static_assert(static_cast<int>(Ink::White) == static_cast<int>(epd_pictures::Ink::White) &&
              static_cast<int>(Ink::Black) == static_cast<int>(epd_pictures::Ink::Black) &&
              static_cast<int>(Ink::Red) == static_cast<int>(epd_pictures::Ink::Red));
static_assert(kGlassWidth == epd_show::kGlassWidth && kGlassHeight == epd_show::kGlassHeight);

epd_show::ShowSettings show_settings(Orientation orientation, const LoadOptions& options) {
    if (options.rotate != 0 && options.rotate != 90 && options.rotate != 180 && options.rotate != 270)
        throw Error(ErrorKind::BadArgument,
                    "rotation " + std::to_string(options.rotate) + " is not 0, 90, 180 or 270 degrees");
    epd_show::ShowSettings settings;
    // A portrait picture is fitted as the landscape glass would take it turned
    // a quarter clockwise, then turned back.
    settings.rotation = (options.rotate + (orientation == Orientation::Portrait ? 90 : 0)) % 360;
    settings.fit = options.fit == Fit::Cover     ? epd_show::Fit::Cover
                   : options.fit == Fit::Stretch ? epd_show::Fit::Stretch
                                                 : epd_show::Fit::Contain;
    settings.dither = options.dither == Dither::None ? epd_show::Dither::None : epd_show::Dither::Diffusion;
    return settings;
}

Picture from_glass(const epd_show::InkPicture& glass, Orientation orientation) {
    Picture picture(orientation);
    for (int gy = 0; gy < kGlassHeight; ++gy)
        for (int gx = 0; gx < kGlassWidth; ++gx) {
            const Ink ink = static_cast<Ink>(glass.at(gx, gy));
            if (orientation == Orientation::Landscape) picture.set(gx, gy, ink);
            else picture.set(gy, kGlassWidth - 1 - gx, ink);
        }
    return picture;
}

Picture load_picture(const epd_pictures::RgbaPicture& rgba, Orientation orientation, const LoadOptions& options) {
    return from_glass(epd_show::picture_to_inks(rgba, show_settings(orientation, options)), orientation);
}

}  // namespace

const char* kind_name(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::LinkSetup: return "link set-up";
        case ErrorKind::BusyTimeout: return "busy timeout";
        case ErrorKind::BadPicture: return "bad picture";
        case ErrorKind::BadArgument: return "bad argument";
        case ErrorKind::PanelClosed: return "panel closed";
    }
    return "unknown";
}

Picture::Picture(Orientation orientation, Ink fill)
    : orientation_(orientation), inks_(static_cast<std::size_t>(kGlassWidth) * kGlassHeight, fill) {}

Picture Picture::load(const std::string& path, Orientation orientation, const LoadOptions& options) {
    const epd_show::ShowSettings checked = show_settings(orientation, options);
    (void)checked;
    epd_pictures::RgbaPicture rgba;
    std::string reason;
    if (!epd_pictures::read_png(path, rgba, &reason)) throw Error(ErrorKind::BadPicture, path + ": " + reason);
    return load_picture(rgba, orientation, options);
}

Picture Picture::load_png(const std::vector<std::uint8_t>& png, Orientation orientation, const LoadOptions& options) {
    const epd_show::ShowSettings checked = show_settings(orientation, options);
    (void)checked;
    epd_pictures::RgbaPicture rgba;
    std::string reason;
    if (!epd_pictures::read_png(std::span<const std::uint8_t>(png), rgba, &reason))
        throw Error(ErrorKind::BadPicture, "PNG in memory: " + reason);
    return load_picture(rgba, orientation, options);
}

int Picture::width() const noexcept { return orientation_ == Orientation::Landscape ? kGlassWidth : kGlassHeight; }

int Picture::height() const noexcept { return orientation_ == Orientation::Landscape ? kGlassHeight : kGlassWidth; }

Ink Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        throw Error(ErrorKind::BadArgument, "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                                ") is off the " + std::to_string(width()) + " x " +
                                                std::to_string(height()) + " picture");
    return inks_[static_cast<std::size_t>(y) * width() + x];
}

void Picture::set(int x, int y, Ink ink) {
    (void)at(x, y);  // the same check
    inks_[static_cast<std::size_t>(y) * width() + x] = ink;
}

void Picture::fill(Ink ink) { std::fill(inks_.begin(), inks_.end(), ink); }

bool Picture::has_red() const noexcept { return std::find(inks_.begin(), inks_.end(), Ink::Red) != inks_.end(); }

std::vector<Ink> Picture::glass() const {
    if (orientation_ == Orientation::Landscape) return inks_;
    std::vector<Ink> glass(inks_.size());
    // Portrait (x, y) is glass (249 - y, x): the portrait picture turned a quarter clockwise.
    for (int y = 0; y < kGlassWidth; ++y)
        for (int x = 0; x < kGlassHeight; ++x)
            glass[static_cast<std::size_t>(x) * kGlassWidth + (kGlassWidth - 1 - y)] =
                inks_[static_cast<std::size_t>(y) * kGlassHeight + x];
    return glass;
}

}  // namespace epaper

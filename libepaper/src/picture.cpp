// Pictures: inks in the picture's own orientation, loaded through
// epaper_show's picture files (picture_file.h) and picture-to-inks module.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <span>
#include <string>

#include "enum_checks.h"
#include "epaper/error.hpp"
#include "epaper/picture.hpp"
#include "inks.h"
#include "picture_file.h"
#include "picture_options.h"
#include "picture_to_inks.h"
#include "png_file.h"

namespace epaper {

namespace {

// from_glass and Picture::png cast straight between the two Ink enumerations, so each ink must
// have the same number in both.
static_assert(static_cast<int>(Ink::White) == static_cast<int>(epd_pictures::Ink::White) &&
              static_cast<int>(Ink::Black) == static_cast<int>(epd_pictures::Ink::Black) &&
              static_cast<int>(Ink::Red) == static_cast<int>(epd_pictures::Ink::Red));
// from_glass walks epaper_show's glass with this library's sides, so a difference would leave
// pixels out or read past the edge.
static_assert(kGlassWidth == epd_pictures::kGlassWidth && kGlassHeight == epd_pictures::kGlassHeight);

using detail::within;

// epaper_show's dither for each Dither, indexed by it.
constexpr epd_pictures::Dither kDithers[] = {epd_pictures::Dither::Diffusion, epd_pictures::Dither::None,
                                             epd_pictures::Dither::Auto, epd_pictures::Dither::Atkinson,
                                             epd_pictures::Dither::Ordered};
// This checks only the count. The entries must also follow Dither's order, since show_settings
// indexes the table by it and set_load_option turns a position back into a Dither.
static_assert(std::size(kDithers) == static_cast<std::size_t>(Dither::Ordered) + 1);

// epaper_show's settings for these options, or Error(BadArgument).
epd_pictures::ShowSettings show_settings(Orientation orientation, const LoadOptions& options) {
    // Only whole quarter turns pass; -90 and 360 are refused, not wrapped round.
    if (options.rotate != 0 && options.rotate != 90 && options.rotate != 180 && options.rotate != 270)
        throw Error(ErrorKind::BadArgument,
                    "rotation " + std::to_string(options.rotate) + " is not 0, 90, 180 or 270 degrees");
    if (options.contrast < -100 || options.contrast > 100)
        throw Error(ErrorKind::BadArgument, "contrast " + std::to_string(options.contrast) + " is outside -100 to 100");
    // A cast can give an enum a number that has no name, so this has to come before kDithers is
    // indexed below, which would otherwise read past its end.
    if (!within(orientation, Orientation::Portrait) || !within(options.fit, Fit::Stretch) ||
        !within(options.dither, Dither::Ordered) || !within(options.levels, Levels::None) ||
        !within(options.inks, Inks::BlackWhite))
        throw Error(ErrorKind::BadArgument, "an orientation, fit, dither, levels or inks value that does not exist");
    // The portrait quarter is added to the caller's own rotation and wraps at a full turn: rotate
    // 270 in portrait gives (270 + 90) % 360 = 0.
    epd_pictures::ShowSettings settings;
    // A portrait picture is fitted as the landscape glass would take it turned
    // a quarter clockwise, then turned back.
    settings.rotation = (options.rotate + (orientation == Orientation::Portrait ? 90 : 0)) % 360;
    settings.fit = options.fit == Fit::Cover     ? epd_pictures::Fit::Cover
                   : options.fit == Fit::Stretch ? epd_pictures::Fit::Stretch
                                                 : epd_pictures::Fit::Contain;
    settings.dither = kDithers[static_cast<int>(options.dither)];
    // Stretch goes by the name Auto in epaper_show; what is neither Stretch nor None leaves the
    // choice to the picture.
    settings.levels = options.levels == Levels::Stretch ? epd_pictures::Levels::Auto
                      : options.levels == Levels::None  ? epd_pictures::Levels::None
                                                        : epd_pictures::Levels::ByPicture;
    settings.contrast = options.contrast;
    settings.inks = options.inks == Inks::BlackWhite ? epd_pictures::Inks::Bw : epd_pictures::Inks::Bwr;
    return settings;
}

// Undoes the quarter turn that show_settings added for portrait, and is the inverse of
// Picture::glass: glass pixel (249, 0) becomes portrait (0, 0), and glass (0, 0) becomes portrait
// (0, 249), the start of the bottom row.
Picture from_glass(const epd_pictures::InkPicture& glass, Orientation orientation) {
    Picture picture(orientation);
    for (int gy = 0; gy < kGlassHeight; ++gy)
        for (int gx = 0; gx < kGlassWidth; ++gx) {
            const Ink ink = static_cast<Ink>(glass.at(gx, gy));
            if (orientation == Orientation::Landscape) picture.set(gx, gy, ink);
            else picture.set(gy, kGlassWidth - 1 - gx, ink);
        }
    return picture;
}

// Through epaper_show's road from a file to the inks (picture_file.h): a
// PNG's rows go into the fit as they are inflated, never held whole.
template <typename Load>
Picture load_with(Orientation orientation, const LoadOptions& options, const std::string& source, Load&& load) {
    // The options are checked before `load` runs, so a bad one throws BadArgument without the
    // source being read.
    const epd_pictures::ShowSettings settings = show_settings(orientation, options);
    epd_pictures::PictureGlass picture;
    std::string reason;
    // `load` reports failure by returning false and filling `reason`; the source's name goes in
    // front so that the message tells which picture it was.
    if (!load(settings, picture, reason)) throw Error(ErrorKind::BadPicture, source + ": " + reason);
    return from_glass(picture.glass, orientation);
}

}  // namespace

// The value is parsed into fresh settings, and only the field that `name` stands for is copied
// over, so options set by earlier calls keep their values. A refused option throws before anything
// in `options` changes.
void set_load_option(LoadOptions& options, std::string_view name, std::string_view value) {
    epd_pictures::ShowSettings settings;
    std::string error;
    if (!epd_pictures::set_picture_option(name, value, settings, error)) throw Error(ErrorKind::BadArgument, error);
    // This is the caller's rotation alone; show_settings adds the portrait quarter later, so it
    // must not be included here.
    if (name == "rotate") options.rotate = settings.rotation;
    if (name == "contrast") options.contrast = settings.contrast;
    if (name == "fit")
        options.fit = settings.fit == epd_pictures::Fit::Cover     ? Fit::Cover
                      : settings.fit == epd_pictures::Fit::Stretch ? Fit::Stretch
                                                                   : Fit::Contain;
    // The position in kDithers is the Dither's number: Atkinson is found at index 3, which is cast
    // back to Dither::Atkinson.
    if (name == "dither")
        options.dither = static_cast<Dither>(std::find(std::begin(kDithers), std::end(kDithers), settings.dither) -
                                             std::begin(kDithers));
    if (name == "levels")
        options.levels = settings.levels == epd_pictures::Levels::None ? Levels::None : Levels::Stretch;
    if (name == "inks") options.inks = settings.inks == epd_pictures::Inks::Bw ? Inks::BlackWhite : Inks::BlackWhiteRed;
}

// Without a default case, a compiler can warn when a new ErrorKind has no name here; the return
// after the switch covers numbers outside the enumeration.
const char* kind_name(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::LinkSetup: return "link set-up";
        case ErrorKind::BusyTimeout: return "busy timeout";
        case ErrorKind::BadPicture: return "bad picture";
        case ErrorKind::BadArgument: return "bad argument";
        case ErrorKind::PanelClosed: return "panel closed";
        case ErrorKind::Stopped: return "stopped";
    }
    return "unknown";
}

// Both orientations hold the same number of inks, so the size needs no case for portrait; only the
// row length differs, as width() tells.
Picture::Picture(Orientation orientation, Ink fill)
    : orientation_(orientation), inks_(static_cast<std::size_t>(kGlassWidth) * kGlassHeight, fill) {
    detail::check_orientation(orientation);
    detail::check_ink(fill);
}

Picture Picture::load(const std::string& path, Orientation orientation, const LoadOptions& options) {
    // The "-" is replaced only in error messages; the path itself is passed on unchanged.
    return load_with(
        orientation, options, path == "-" ? "standard input" : path,
        [&](const epd_pictures::ShowSettings& settings, epd_pictures::PictureGlass& out, std::string& reason) {
            return epd_pictures::picture_file_glass(path, settings, out, reason);
        });
}

Picture Picture::load_bytes(const std::vector<std::uint8_t>& bytes, Orientation orientation,
                            const LoadOptions& options) {
    return load_with(
        orientation, options, "picture in memory",
        [&](const epd_pictures::ShowSettings& settings, epd_pictures::PictureGlass& out, std::string& reason) {
            // The span only views the caller's bytes, which outlive the call, so nothing is copied
            // here.
            return epd_pictures::picture_glass(std::span<const std::uint8_t>(bytes), settings, out, reason);
        });
}

Picture Picture::from_rgba(int width, int height, std::span<const std::uint8_t> rgba, Orientation orientation,
                           const LoadOptions& options) {
    const epd_pictures::ShowSettings settings = show_settings(orientation, options);
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // This must come before the casts to unsigned below, which would turn a negative side into a
    // huge one.
    if (width < 1 || height < 1) throw Error(ErrorKind::BadArgument, "pixels of " + size + " are no picture");
    // This cannot overflow: two sides of at most 2^31 - 1 multiplied together and by 4 stay just
    // below 2^64.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (rgba.size() != bytes)
        throw Error(ErrorKind::BadArgument, "pixels of " + size + " take " + std::to_string(bytes) +
                                                " bytes (4 a pixel), not " + std::to_string(rgba.size()));
    // The pixel limit is needed besides the side limit: 16384 x 16384 keeps to the sides but has
    // about 268 million pixels. Both are checked before the pixels are copied.
    if (static_cast<std::uint32_t>(width) > epd_pictures::kMaxPictureSide ||
        static_cast<std::uint32_t>(height) > epd_pictures::kMaxPictureSide ||
        static_cast<std::uint64_t>(width) * height > epd_pictures::kMaxPicturePixels)
        throw Error(ErrorKind::BadPicture, "pixels of " + size + ": larger than 16384 pixels on a side or 64 megapixels");
    epd_pictures::RgbaPicture picture{width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end())};
    return from_glass(epd_pictures::picture_to_inks(picture, settings), orientation);
}

// Nothing here insists on a PNG: the bytes take the same road as in load_bytes, and errors call
// them "picture in memory".
Picture Picture::load_png(const std::vector<std::uint8_t>& png, Orientation orientation, const LoadOptions& options) {
    return load_bytes(png, orientation, options);
}

int Picture::width() const noexcept { return orientation_ == Orientation::Landscape ? kGlassWidth : kGlassHeight; }

int Picture::height() const noexcept { return orientation_ == Orientation::Landscape ? kGlassHeight : kGlassWidth; }

Ink Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        throw Error(ErrorKind::BadArgument, "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                                ") is off the " + std::to_string(width()) + " x " +
                                                std::to_string(height()) + " picture");
    // Inks are stored row by row in the picture's own orientation, not the glass's, so the row
    // length is width().
    return inks_[static_cast<std::size_t>(y) * width() + x];
}

void Picture::set(int x, int y, Ink ink) {
    // Both checks come before the write, so a refused call leaves the picture as it was.
    detail::check_ink(ink);
    (void)at(x, y);  // the same check
    inks_[static_cast<std::size_t>(y) * width() + x] = ink;
}

void Picture::fill(Ink ink) {
    detail::check_ink(ink);
    std::fill(inks_.begin(), inks_.end(), ink);
}

bool Picture::has_red() const noexcept { return std::find(inks_.begin(), inks_.end(), Ink::Red) != inks_.end(); }

std::vector<Ink> Picture::glass() const {
    if (orientation_ == Orientation::Landscape) return inks_;
    // The loops below reach every element once. Portrait (0, 0) goes to index 249, the end of the
    // first glass row, and (0, 1) to index 248.
    std::vector<Ink> glass(inks_.size());
    // Portrait (x, y) is glass (249 - y, x): the portrait picture turned a quarter clockwise.
    for (int y = 0; y < kGlassWidth; ++y)
        for (int x = 0; x < kGlassHeight; ++x)
            glass[static_cast<std::size_t>(x) * kGlassWidth + (kGlassWidth - 1 - y)] =
                inks_[static_cast<std::size_t>(y) * kGlassHeight + x];
    return glass;
}

std::vector<std::uint8_t> Picture::png() const {
    std::vector<epd_pictures::Ink> inks(inks_.size());
    // The cast relies on the equal numbering asserted at the top of the file.
    std::transform(inks_.begin(), inks_.end(), inks.begin(), [](Ink ink) { return static_cast<epd_pictures::Ink>(ink); });
    const std::vector<std::uint8_t> rgb = epd_pictures::inks_rgb(inks);
    // libpng writes to a stream; a memory stream collects its bytes.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    if (stream == nullptr) throw std::bad_alloc();
    // The image keeps the picture's own orientation, so a portrait picture is written upright, not
    // as the glass holds it.
    const bool written = epd_pictures::write_rgb_png(stream, width(), height(), rgb, {"libepaper", ""});
    // `data` and `size` are only sure to be up to date once the stream is flushed or closed, so
    // this must come before they are read.
    std::fclose(stream);
    std::vector<std::uint8_t> bytes;
    if (written) bytes.assign(data, data + size);
    // open_memstream's buffer is left to the caller and must be released with free, whether or not
    // the write succeeded.
    std::free(data);
    if (!written) throw std::bad_alloc();  // only memory can fail a write to memory
    return bytes;
}

}  // namespace epaper

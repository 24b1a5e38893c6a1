// epaper::Picture: a three-ink picture the size of the panel's glass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "epaper/export.hpp"

namespace epaper {

enum class Ink : std::uint8_t { White, Black, Red };

// Landscape: 250 x 122, the panel lying on its side (the FPC cable on the
// left). Portrait: 122 x 250, the panel turned a quarter clockwise from there;
// the library turns it back when it is shown.
enum class Orientation { Landscape, Portrait };

inline constexpr int kGlassWidth = 250;   // the glass's long side, in pixels
inline constexpr int kGlassHeight = 122;  // its short side

enum class Fit {
    Contain,  // keep the aspect and pad with white
    Cover,    // keep the aspect, fill and crop
    Stretch,  // fill, aspect changed
};

enum class Dither {
    Diffusion,  // Floyd-Steinberg error diffusion over the three inks, serpentine
    None,       // the nearest ink for each pixel
    Auto,       // the picture chooses, as epaper_show does: None for graphics (few colours or
                // large flat areas: a screenshot, a chart, a page), Diffusion for a photo
    Atkinson,   // three quarters of the error to six neighbours: clean highlights and shadows
    Ordered,    // an 8x8 Bayer pattern: the same colour gives the same pixels in every picture
};

// The tone's levels: the luminance's 0.5th and 99.5th percentiles made black and white.
enum class Levels {
    ByPicture,  // stretched when the dither is Auto and takes the picture for graphics, else left alone
    Stretch,    // always stretched (epaper_show --levels auto)
    None,       // never (--levels none)
};

enum class Inks {
    BlackWhiteRed,  // all three inks (epaper_show --inks bwr)
    BlackWhite,     // black and white only, the picture taken as grey: no pixel is red (--inks bw)
};

// How a picture file becomes a Picture: epaper_show's options, with its
// defaults, so a file loaded with the defaults is the glass epaper_show shows.
struct LoadOptions {
    int rotate = 0;                  // clockwise quarter turns before fitting: 0, 90, 180 or 270 (--rotate)
    Fit fit = Fit::Contain;          // --fit
    Dither dither = Dither::Auto;    // --dither
    Levels levels = Levels::ByPicture;  // --levels
    int contrast = 0;                // -100 (flat grey) to 100 (nearly a threshold), around mid grey (--contrast)
    Inks inks = Inks::BlackWhiteRed;  // --inks
};

// Sets one of `options` by epaper_show's option name without its dashes
// (rotate, fit, dither, levels, contrast, inks) from its value as epaper_show
// takes it ("90", "cover", "atkinson", "none", "-20", "bw"), for programs and
// languages that take the options as text. Throws Error(BadArgument) with
// epaper_show's message for an unknown name or a bad value ("--fit takes
// contain, cover or stretch, not 'x'"), leaving `options` as they were.
// levels "auto" is Levels::Stretch; the default, Levels::ByPicture, has no name.
EPAPER_API void set_load_option(LoadOptions& options, std::string_view name, std::string_view value);

class EPAPER_API Picture {
public:
    // A picture of `fill`. Costs nothing on the panel. Throws
    // Error(BadArgument) for an orientation or ink that names none, as set
    // and fill do for such an ink.
    explicit Picture(Orientation orientation = Orientation::Landscape, Ink fill = Ink::White);

    // The picture in a PNG or JPEG file, told apart by its first bytes, as
    // epaper_show loads it: any PNG (every colour type and depth,
    // transparency laid on white), any baseline or progressive JPEG (colour,
    // grey, CMYK; its EXIF orientation applied, decoded at the smallest DCT
    // scale that still gives twice the pixels the glass takes), then turned,
    // fitted into this orientation, its tone set and each pixel given an ink
    // as `options` say (see LoadOptions). A file that already is a glass of
    // the three inks is kept pixel for pixel. "-" reads standard input.
    // Nothing reaches the panel; decoding and dithering take milliseconds for
    // a photo (a large JPEG is decoded scaled down; a large PNG costs more).
    // Throws Error(BadPicture) for a file that is missing, unreadable, not a
    // PNG or JPEG, truncated or corrupt, over 256 MiB, or larger than 16,384
    // pixels on a side or 64 megapixels, its message the file and the reason;
    // Error(BadArgument) for an option out of range (a rotation that is not a
    // quarter turn, a contrast outside -100 to 100, an unknown enumerator),
    // before the file is read.
    static Picture load(const std::string& path, Orientation orientation = Orientation::Landscape,
                        const LoadOptions& options = {});
    // The same from the bytes of a PNG or JPEG file in memory.
    static Picture load_bytes(const std::vector<std::uint8_t>& bytes, Orientation orientation = Orientation::Landscape,
                              const LoadOptions& options = {});
    // The same as load_bytes (the name of the library's first version, which read PNG only).
    static Picture load_png(const std::vector<std::uint8_t>& png, Orientation orientation = Orientation::Landscape,
                            const LoadOptions& options = {});

    Orientation orientation() const noexcept { return orientation_; }
    int width() const noexcept;   // 250 landscape, 122 portrait
    int height() const noexcept;  // 122 landscape, 250 portrait

    // The ink at (x, y), x to the right and y down from the top left corner.
    // Throws Error(BadArgument) for a point off the picture.
    Ink at(int x, int y) const;
    void set(int x, int y, Ink ink);
    // Every pixel `ink`.
    void fill(Ink ink);
    // Whether any pixel is red (a partial refresh shows black and white only).
    bool has_red() const noexcept;

    // The picture as the glass shows it: 250 x 122, rows top to bottom.
    std::vector<Ink> glass() const;

    // The picture as a PNG file's bytes: width() x height(), RGB, the inks in
    // the colours of epaper_show's previews (white, black, pure red), so a
    // landscape picture loaded with epaper_show's options has the pixels of
    // epaper_show --preview.
    std::vector<std::uint8_t> png() const;

    bool operator==(const Picture&) const = default;

private:
    friend class Canvas;  // lays its clipped rows straight into inks_

    Orientation orientation_;
    std::vector<Ink> inks_;  // width() x height(), rows top to bottom
};

}  // namespace epaper

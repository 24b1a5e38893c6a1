// epaper::Picture: a three-ink picture the size of the panel's glass.
#pragma once

#include <cstdint>
#include <string>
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
    Diffusion,  // Floyd-Steinberg error diffusion over the three inks
    None,       // the nearest ink for each pixel
};

// How a picture file becomes a Picture, as epaper_show does it.
struct LoadOptions {
    int rotate = 0;  // clockwise quarter turns before fitting: 0, 90, 180 or 270
    Fit fit = Fit::Contain;
    Dither dither = Dither::Diffusion;
};

class EPAPER_API Picture {
public:
    // A picture of `fill`. Costs nothing on the panel.
    explicit Picture(Orientation orientation = Orientation::Landscape, Ink fill = Ink::White);

    // The picture in a PNG file (any PNG epaper_show takes: every colour type
    // and depth, transparency laid on white), turned, fitted into this
    // orientation, and each pixel given an ink in CIELAB with or without
    // error diffusion. A file that already is a glass of the three inks is
    // kept pixel for pixel. Nothing reaches the panel; the decoding and error
    // diffusion take milliseconds for a photo (more for a very large file).
    // Throws Error(BadPicture) for a file that is missing, unreadable, not a
    // PNG, truncated or corrupt, or larger than 16,384 pixels on a side or 64
    // megapixels; Error(BadArgument) for a rotation that is not a quarter turn.
    static Picture load(const std::string& path, Orientation orientation = Orientation::Landscape,
                        const LoadOptions& options = {});
    // The same from the bytes of a PNG file in memory.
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

    bool operator==(const Picture&) const = default;

private:
    Orientation orientation_;
    std::vector<Ink> inks_;  // width() x height(), rows top to bottom
};

}  // namespace epaper

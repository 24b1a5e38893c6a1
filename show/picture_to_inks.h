// From any decoded picture to the panel's three inks on its 250 x 122 glass.
//
// The road of a picture: alpha composited onto white, turned, fitted to the
// glass (scaled in linear light: an area average when shrinking, bilinear
// interpolation when enlarging), then each pixel given the ink nearest to it in
// CIELAB, with Floyd-Steinberg error diffusion in linear light when asked. A
// picture that already is a glass of the three inks (250 x 122 once turned,
// each pixel exactly one ink or fully transparent) is kept pixel for pixel.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "inks.h"
#include "png_file.h"

namespace epd_show {

using epd_pictures::Ink;
using epd_pictures::RgbaPicture;

inline constexpr int kGlassWidth = 250;
inline constexpr int kGlassHeight = 122;

enum class Fit {
    Contain,  // keep the aspect, pad with white
    Cover,    // keep the aspect, fill the glass and crop what overflows
    Stretch,  // fill the glass, aspect changed
};

enum class Dither {
    Diffusion,  // Floyd-Steinberg over the three inks, serpentine
    None,       // the nearest ink for each pixel
};

struct ShowSettings {
    int rotation = 0;  // clockwise quarter turns in degrees: 0, 90, 180 or 270
    Fit fit = Fit::Contain;
    Dither dither = Dither::Diffusion;
};

// Linear-light red, green and blue, each 0 (none) to 1 (full).
using LinearRgb = std::array<float, 3>;

struct LinearPicture {
    int width = 0;
    int height = 0;
    std::vector<LinearRgb> pixels;  // rows top to bottom

    const LinearRgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct InkPicture {
    int width = 0;
    int height = 0;
    std::vector<Ink> inks;  // rows top to bottom

    Ink at(int x, int y) const { return inks[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const InkPicture&) const = default;
};

// The sRGB transfer curve, both ways (8-bit codes; the way back rounds).
float srgb_to_linear(std::uint8_t code);
std::uint8_t linear_to_srgb(float value);

// Turns the picture by `rotation` degrees clockwise (0, 90, 180, 270),
// composites it onto white, and scales it into `width` x `height` as `fit`
// says, in linear light. Contain centres the scaled picture (rounded to whole
// pixels, at least one) on white; cover centres the crop.
LinearPicture fit_picture(const RgbaPicture& picture, int rotation, Fit fit, int width, int height);

// The ink nearest to a colour in CIELAB (D65), the colour clamped to 0..1.
Ink nearest_ink(const LinearRgb& colour);

// Every pixel to an ink: the nearest one, or by error diffusion.
InkPicture to_inks(const LinearPicture& picture, Dither dither);

// The picture turned by `rotation`, when that is a 250 x 122 glass of the
// three inks (each pixel opaque and exactly an ink's colour, or with alpha 0,
// which is white); else false and `glass` untouched.
bool as_ink_glass(const RgbaPicture& picture, int rotation, InkPicture& glass);

// The whole road: the glass the panel is to show.
InkPicture picture_to_inks(const RgbaPicture& picture, const ShowSettings& settings);

// A glass of white.
InkPicture white_glass();

// Names on the command line, both ways.
bool parse_fit(std::string_view name, Fit& fit);
bool parse_dither(std::string_view name, Dither& dither);
std::string_view fit_name(Fit fit);
std::string_view dither_name(Dither dither);

}  // namespace epd_show

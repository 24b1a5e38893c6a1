// From any decoded picture to the panel's three inks on its 250 x 122 glass.
//
// The road of a picture: alpha composited onto white, turned, fitted to the
// glass (scaled in linear light: an area average when shrinking, bilinear
// interpolation when enlarging), its tone set (levels, contrast), then each
// pixel given an ink: the nearest in CIELAB, or by Floyd-Steinberg or
// Atkinson error diffusion or an 8x8 ordered pattern, in linear light. A
// picture that already is a glass of the inks (250 x 122 once turned, each
// pixel exactly one ink or fully transparent) is kept pixel for pixel.
//
// By default the picture chooses: one of few colours or large flat areas (a
// screenshot, a chart, a page) is graphics, its levels stretched and its
// inks those that keep its strokes (stroke_inks.h), so text stays solid and
// thin lines keep their length; any other is a photo, given error diffusion
// with its levels as they are.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inks.h"
#include "png_file.h"

namespace epd_pictures {

inline constexpr int kGlassWidth = 250;
inline constexpr int kGlassHeight = 122;

enum class Fit {
    Contain,  // keep the aspect, pad with white
    Cover,    // keep the aspect, fill the glass and crop what overflows
    Stretch,  // fill the glass, aspect changed
};

enum class Dither {
    Auto,       // graphics: strokes kept (stroke_inks.h); photos: Diffusion (see classify)
    Diffusion,  // Floyd-Steinberg over the inks, serpentine
    Atkinson,   // three quarters of the error to six neighbours: clean highlights and shadows
    Ordered,    // an 8x8 Bayer pattern: the same colour gives the same pixels in every picture
    None,       // the nearest ink for each pixel
};

enum class Levels {
    ByPicture,  // Auto for a picture the auto dither takes for graphics, else None
    Auto,       // luminance stretched: its 0.5th and 99.5th percentiles become black and white
    None,
};

enum class Inks {
    Bwr,  // black, white and red
    Bw,   // black and white only: the red plane stays white
};

struct ShowSettings {
    int rotation = 0;  // clockwise quarter turns in degrees: 0, 90, 180 or 270
    Fit fit = Fit::Contain;
    Dither dither = Dither::Auto;
    Levels levels = Levels::ByPicture;
    int contrast = 0;  // -100 (flat grey) .. 100 (nearly a threshold), around mid grey
    Inks inks = Inks::Bwr;
};

enum class PictureKind { Photo, Graphics };

// What the road did with a picture.
struct InkChoice {
    PictureKind kind = PictureKind::Photo;  // as classify says (also with an explicit dither)
    Dither dither = Dither::Diffusion;       // never Auto
    bool strokes = false;                    // graphics under the auto dither: stroke_inks, not each pixel's nearest
    bool levels = false;                     // stretched
    bool as_is = false;                      // a glass of the inks, kept pixel for pixel
};

// Graphics when the eight commonest colours (5 bits a channel of RGBA, any
// fully transparent pixel counted as one) cover at least half of the
// picture, sampled on a grid of at most 256 x 256 pixels; else a photo.
PictureKind classify(const RgbaPicture& picture);

// Linear-light red, green and blue, each 0 (none) to 1 (full).
using LinearRgb = std::array<float, 3>;

struct LinearPicture {
    int width = 0;
    int height = 0;
    std::vector<LinearRgb> pixels;  // rows top to bottom
    // Where the picture lies, the rest padding (fit_picture's contain).
    int content_x = 0, content_y = 0, content_width = 0, content_height = 0;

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

// The tone: with `levels`, the luminance's 0.5th and 99.5th percentiles over
// the content become 0 and 1, the same line applied to the three channels
// (hue kept) and clamped; then `contrast` around mid grey in sRGB-encoded
// values. Nothing changes for false and 0.
void set_tone(LinearPicture& picture, bool levels, int contrast);

// The ink nearest to a colour in CIELAB (D65), the colour clamped to 0..1;
// with Inks::Bw, the nearer of black and white.
Ink nearest_ink(const LinearRgb& colour, Inks inks = Inks::Bwr);

// Every pixel to an ink (Dither::Auto is taken as Diffusion). With Inks::Bw
// the picture is first made grey (its luminance) and only black and white
// are used.
InkPicture to_inks(const LinearPicture& picture, Dither dither, Inks inks = Inks::Bwr);

// The picture turned by `rotation`, when that is a 250 x 122 glass of the
// three inks (each pixel opaque and exactly an ink's colour, or with alpha 0,
// which is white); else false and `glass` untouched.
bool as_ink_glass(const RgbaPicture& picture, int rotation, InkPicture& glass);

// The whole road: the glass the panel is to show; what was chosen in `choice`.
InkPicture picture_to_inks(const RgbaPicture& picture, const ShowSettings& settings, InkChoice* choice = nullptr);

// picture_to_inks for a picture that comes row by row, as a decoder hands
// it over, and is never held whole: the same glass and choice.
class RowsToInks {
public:
    // Whether a width x height picture can go this way with `settings`: not
    // when turned a quarter (the fit reads it by columns), nor when it is
    // 250 x 122 once turned (it may be a glass of the inks, kept as it is).
    static bool takes(int width, int height, const ShowSettings& settings);

    RowsToInks(int width, int height, const ShowSettings& settings);
    ~RowsToInks();
    RowsToInks(const RowsToInks&) = delete;
    RowsToInks& operator=(const RowsToInks&) = delete;

    // Rows first .. first + count - 1, each row once and in order, 4 bytes a
    // pixel as in RgbaPicture.
    void add_rows(int first, int count, const std::uint8_t* rgba);
    // Once every row is in.
    InkPicture finish(InkChoice* choice = nullptr);

private:
    struct Road;
    std::unique_ptr<Road> road_;
};

// A glass of white.
InkPicture white_glass();

// Names on the command line, both ways.
bool parse_fit(std::string_view name, Fit& fit);
bool parse_dither(std::string_view name, Dither& dither);
bool parse_levels(std::string_view name, Levels& levels);  // auto, none
bool parse_inks(std::string_view name, Inks& inks);
std::string_view fit_name(Fit fit);
std::string_view dither_name(Dither dither);
std::string_view inks_name(Inks inks);
// "photo: diffusion", "graphics: nearest ink", "dither atkinson" and so on,
// with ", levels auto" when the levels were stretched.
std::string choice_text(const InkChoice& choice, bool dither_given);

}  // namespace epd_pictures

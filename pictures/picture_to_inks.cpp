#include "picture_to_inks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "picture_fit.h"
#include "stroke_inks.h"

namespace epd_pictures {

namespace {

// classify's counts, a row at a time.
class ColourCensus {
public:
    ColourCensus(int width, int height)
        : width_(width), step_x_(std::max(1, (width + 255) / 256)), step_y_(std::max(1, (height + 255) / 256)) {}

    void add_row(int y, const std::uint8_t* rgba) {
        if (y % step_y_ != 0) return;
        for (int x = 0; x < width_; x += step_x_) {
            const std::uint8_t* p = rgba + 4 * static_cast<std::size_t>(x);
            // Five bits a channel: the noise of a JPEG's flat areas and a
            // page's gentle shading stay in one bin, a photo's detail does not.
            const auto bits = [](std::uint8_t v) { return static_cast<std::uint32_t>(v >> 3); };
            const std::uint32_t key =
                p[3] == 0 ? 0 : 1u << 20 | bits(p[0]) << 15 | bits(p[1]) << 10 | bits(p[2]) << 5 | bits(p[3]);
            ++counts_[key];
            ++samples_;
        }
    }

    PictureKind kind() const {
        std::vector<int> sizes;
        sizes.reserve(counts_.size());
        for (const auto& entry : counts_) sizes.push_back(entry.second);
        const std::size_t top = std::min<std::size_t>(8, sizes.size());
        std::partial_sort(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(top), sizes.end(),
                          std::greater<>());
        long covered = 0;
        for (std::size_t i = 0; i < top; ++i) covered += sizes[i];
        return 2 * covered >= samples_ ? PictureKind::Graphics : PictureKind::Photo;
    }

private:
    int width_, step_x_, step_y_;
    std::unordered_map<std::uint32_t, int> counts_;
    int samples_ = 0;
};

std::array<float, 3> lab_of(const LinearRgb& colour) {
    const double r = std::clamp(colour[0], 0.0f, 1.0f);
    const double g = std::clamp(colour[1], 0.0f, 1.0f);
    const double b = std::clamp(colour[2], 0.0f, 1.0f);
    // sRGB primaries to XYZ, relative to the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    constexpr double kDelta = 6.0 / 29.0;
    const auto f = [](double t) {
        return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
    };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {static_cast<float>(116 * fy - 16), static_cast<float>(500 * (fx - fy)),
            static_cast<float>(200 * (fy - fz))};
}

LinearRgb ink_linear(Ink ink) {
    const epd_pictures::Rgb rgb = epd_pictures::ink_rgb(ink);
    return {srgb_to_linear(rgb.red), srgb_to_linear(rgb.green), srgb_to_linear(rgb.blue)};
}

const std::array<std::array<float, 3>, epd_pictures::kInkCount>& ink_lab_table() {
    static const auto table = [] {
        std::array<std::array<float, 3>, epd_pictures::kInkCount> labs{};
        for (int i = 0; i < epd_pictures::kInkCount; ++i)
            labs[static_cast<std::size_t>(i)] = lab_of(ink_linear(static_cast<Ink>(i)));
        return labs;
    }();
    return table;
}

}  // namespace

float srgb_to_linear(std::uint8_t code) { return srgb_table()[code]; }

std::uint8_t linear_to_srgb(float value) {
    const double v = std::clamp(double(value), 0.0, 1.0);
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(encoded * 255));
}

Ink nearest_ink(const LinearRgb& colour, Inks allowed) {
    const auto lab = lab_of(colour);
    const auto& inks = ink_lab_table();
    Ink best = Ink::White;
    float best_distance = INFINITY;
    for (int i = 0; i < epd_pictures::kInkCount; ++i) {
        if (allowed == Inks::Bw && static_cast<Ink>(i) == Ink::Red) continue;
        float distance = 0;
        for (int c = 0; c < 3; ++c) {
            const float d = lab[c] - inks[static_cast<std::size_t>(i)][c];
            distance += d * d;
        }
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<Ink>(i);
        }
    }
    return best;
}

namespace {


// The 8x8 Bayer matrix, its thresholds (n + 0.5) / 64.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// Ordered dithering over the inks: the colour is put on the nearest line
// between two inks (in linear light), at a fraction f from the first to the
// second, and the pattern's threshold at the pixel picks the second where it
// is below f, so an area shows the mix in the right proportion.
Ink ordered_ink(const LinearRgb& colour, float threshold, Inks allowed,
                const std::array<LinearRgb, epd_pictures::kInkCount>& ink_colours) {
    constexpr std::pair<Ink, Ink> kPairs[] = {{Ink::Black, Ink::White}, {Ink::Black, Ink::Red}, {Ink::Red, Ink::White}};
    LinearRgb c;
    for (int i = 0; i < 3; ++i) c[i] = std::clamp(colour[i], 0.0f, 1.0f);
    float best_distance = INFINITY;
    Ink best = Ink::White;
    for (const auto& [a, b] : kPairs) {
        if (allowed == Inks::Bw && (a == Ink::Red || b == Ink::Red)) continue;
        const LinearRgb& p = ink_colours[static_cast<std::size_t>(a)];
        const LinearRgb& q = ink_colours[static_cast<std::size_t>(b)];
        float along = 0, length = 0;
        for (int i = 0; i < 3; ++i) {
            along += (c[i] - p[i]) * (q[i] - p[i]);
            length += (q[i] - p[i]) * (q[i] - p[i]);
        }
        const float f = std::clamp(along / length, 0.0f, 1.0f);
        float distance = 0;
        for (int i = 0; i < 3; ++i) {
            const float d = c[i] - (p[i] + f * (q[i] - p[i]));
            distance += d * d;
        }
        if (distance < best_distance) {
            best_distance = distance;
            best = threshold < f ? b : a;
        }
    }
    return best;
}

}  // namespace

namespace {

// What set_tone does to a picture: the levels' line, when it stretches, and
// the contrast; worked out on one picture, applied to others as well.
struct Tone {
    bool stretch = false;
    float low = 0, high = 1;
    int contrast = 0;
};

Tone tone_of(const LinearPicture& picture, bool levels, int contrast) {
    Tone tone;
    tone.contrast = contrast;
    if (levels && picture.content_width > 0 && picture.content_height > 0) {
        std::vector<float> lums;
        lums.reserve(static_cast<std::size_t>(picture.content_width) * picture.content_height);
        for (int y = picture.content_y; y < picture.content_y + picture.content_height; ++y) {
            for (int x = picture.content_x; x < picture.content_x + picture.content_width; ++x)
                lums.push_back(std::clamp(luminance(picture.at(x, y)), 0.0f, 1.0f));
        }
        const auto percentile = [&](double p) {
            const auto at = lums.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(lums.size() - 1));
            std::nth_element(lums.begin(), at, lums.end());
            return *at;
        };
        tone.low = percentile(0.005);
        tone.high = percentile(0.995);
        // A picture of one tone keeps it.
        tone.stretch = tone.high - tone.low > 1e-3f;
    }
    return tone;
}

void apply_tone(LinearPicture& picture, const Tone& tone) {
    if (tone.stretch) {
        const float low = tone.low;
        const float high = tone.high;
        for (int y = picture.content_y; y < picture.content_y + picture.content_height; ++y) {
            for (int x = picture.content_x; x < picture.content_x + picture.content_width; ++x) {
                LinearRgb& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                for (float& v : c) v = std::clamp((v - low) / (high - low), 0.0f, 1.0f);
            }
        }
    }
    if (tone.contrast != 0) {
        const int contrast = tone.contrast;
        const double gain = contrast > 0 ? 100.0 / std::max(1, 100 - contrast) : (100.0 + contrast) / 100.0;
        for (int y = picture.content_y; y < picture.content_y + picture.content_height; ++y) {
            for (int x = picture.content_x; x < picture.content_x + picture.content_width; ++x) {
                LinearRgb& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                for (float& v : c) {
                    const double encoded = linear_to_srgb(v) / 255.0;
                    const double changed = std::clamp(0.5 + (encoded - 0.5) * gain, 0.0, 1.0);
                    const double e = changed;
                    v = static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
                }
            }
        }
    }
}

}  // namespace

void set_tone(LinearPicture& picture, bool levels, int contrast) { apply_tone(picture, tone_of(picture, levels, contrast)); }

InkPicture to_inks(const LinearPicture& source, Dither dither, Inks allowed) {
    InkPicture out;
    out.width = source.width;
    out.height = source.height;
    out.inks.resize(source.pixels.size(), Ink::White);
    // Black and white only: the luminance alone, so no colour error piles up
    // that the two inks cannot pay back.
    LinearPicture grey;
    if (allowed == Inks::Bw) {
        grey = source;
        for (LinearRgb& c : grey.pixels) {
            const float y = luminance(c);
            c = {y, y, y};
        }
    }
    const LinearPicture& picture = allowed == Inks::Bw ? grey : source;
    std::array<LinearRgb, epd_pictures::kInkCount> ink_colours;
    for (int i = 0; i < epd_pictures::kInkCount; ++i)
        ink_colours[static_cast<std::size_t>(i)] = ink_linear(static_cast<Ink>(i));
    const int w = picture.width;
    const int h = picture.height;
    if (dither == Dither::None) {
        std::transform(picture.pixels.begin(), picture.pixels.end(), out.inks.begin(),
                       [allowed](const LinearRgb& c) { return nearest_ink(c, allowed); });
        return out;
    }
    if (dither == Dither::Ordered) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float threshold = (kBayer[y % 8][x % 8] + 0.5f) / 64;
                out.inks[static_cast<std::size_t>(y) * w + x] = ordered_ink(picture.at(x, y), threshold, allowed, ink_colours);
            }
        }
        return out;
    }

    // Error diffusion. The error of a pixel is what its colour, error
    // included, lacks from the ink it got. Clamping that colour to the inks'
    // own range would drop error and brighten or darken the whole picture; a
    // wider bound only stops a colour that no mix of the inks reaches (a pure
    // green) from piling up error without end. Error pushed past an edge is
    // dropped. Floyd-Steinberg goes each row in the opposite direction of the
    // one before; Atkinson, left to right, passes on three quarters of the
    // error, so light and dark areas near an ink settle on it.
    constexpr float kLowest = -0.5f;
    constexpr float kHighest = 1.5f;
    std::vector<LinearRgb> work = picture.pixels;
    const auto spread = [&](int x, int y, const LinearRgb& error, float share) {
        if (x < 0 || x >= w || y >= h) return;
        LinearRgb& target = work[static_cast<std::size_t>(y) * w + x];
        for (int c = 0; c < 3; ++c) target[c] += error[c] * share;
    };
    const bool atkinson = dither == Dither::Atkinson;
    for (int y = 0; y < h; ++y) {
        const int step = atkinson || y % 2 == 0 ? 1 : -1;
        for (int n = 0, x = step > 0 ? 0 : w - 1; n < w; ++n, x += step) {
            LinearRgb value = work[static_cast<std::size_t>(y) * w + x];
            for (float& c : value) c = std::clamp(c, kLowest, kHighest);
            const Ink ink = nearest_ink(value, allowed);  // which clamps to 0..1
            out.inks[static_cast<std::size_t>(y) * w + x] = ink;
            LinearRgb error;
            for (int c = 0; c < 3; ++c) error[c] = value[c] - ink_colours[static_cast<std::size_t>(ink)][c];
            if (atkinson) {
                for (const auto& [dx, dy] : {std::pair{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}})
                    spread(x + dx, y + dy, error, 1.0f / 8);
            } else {
                spread(x + step, y, error, 7.0f / 16);
                spread(x - step, y + 1, error, 3.0f / 16);
                spread(x, y + 1, error, 5.0f / 16);
                spread(x + step, y + 1, error, 1.0f / 16);
            }
        }
    }
    return out;
}

bool as_ink_glass(const RgbaPicture& picture, int rotation, InkPicture& glass) {
    const TurnedView view{picture, quarter_turns(rotation)};
    if (view.width() != kGlassWidth || view.height() != kGlassHeight) return false;
    InkPicture inks;
    inks.width = kGlassWidth;
    inks.height = kGlassHeight;
    inks.inks.reserve(static_cast<std::size_t>(kGlassWidth) * kGlassHeight);
    for (int y = 0; y < kGlassHeight; ++y) {
        for (int x = 0; x < kGlassWidth; ++x) {
            const std::uint8_t* rgba = view.at(x, y);
            Ink ink = Ink::White;
            if (rgba[3] == 255) {
                if (!epd_pictures::ink_of({rgba[0], rgba[1], rgba[2]}, ink)) return false;
            } else if (rgba[3] != 0) {
                return false;
            }
            inks.inks.push_back(ink);
        }
    }
    glass = std::move(inks);
    return true;
}

PictureKind classify(const RgbaPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return PictureKind::Photo;
    ColourCensus census(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        census.add_row(y, picture.rgba.data() + 4 * static_cast<std::size_t>(y) * picture.width);
    return census.kind();
}

namespace {

// What the road does with a picture of `kind` under `settings`.
InkChoice choose(PictureKind kind, const ShowSettings& settings) {
    InkChoice chosen;
    chosen.kind = kind;
    chosen.dither = settings.dither;
    if (settings.dither == Dither::Auto) {
        chosen.dither = chosen.kind == PictureKind::Graphics ? Dither::None : Dither::Diffusion;
        chosen.strokes = chosen.kind == PictureKind::Graphics;
    }
    chosen.levels = settings.levels == Levels::Auto ||
                    (settings.levels == Levels::ByPicture && settings.dither == Dither::Auto &&
                     chosen.kind == PictureKind::Graphics);
    return chosen;
}

// The rest of the road, from the fitted picture: the extremes get the
// average's tone, so a stroke is judged against the inks the average gets.
InkPicture fitted_to_inks(FittedPicture& fitted, const InkChoice& chosen, const ShowSettings& settings,
                          InkChoice* choice) {
    const Tone tone = tone_of(fitted.average, chosen.levels, settings.contrast);
    apply_tone(fitted.average, tone);
    if (choice) *choice = chosen;
    if (!chosen.strokes) return to_inks(fitted.average, chosen.dither, settings.inks);
    apply_tone(fitted.darkest, tone);
    apply_tone(fitted.lightest, tone);
    return stroke_inks(fitted, settings.inks);
}

}  // namespace

InkPicture picture_to_inks(const RgbaPicture& picture, const ShowSettings& settings, InkChoice* choice) {
    InkChoice chosen;
    InkPicture glass;
    const auto has_red = [](const InkPicture& g) { return std::find(g.inks.begin(), g.inks.end(), Ink::Red) != g.inks.end(); };
    if (as_ink_glass(picture, settings.rotation, glass) && !(settings.inks == Inks::Bw && has_red(glass))) {
        chosen.as_is = true;
        chosen.kind = PictureKind::Graphics;
        chosen.dither = Dither::None;
        if (choice) *choice = chosen;
        return glass;
    }
    chosen = choose(classify(picture), settings);
    FittedPicture fitted = fit_whole(picture, settings.rotation, settings.fit, kGlassWidth, kGlassHeight);
    return fitted_to_inks(fitted, chosen, settings, choice);
}

struct RowsToInks::Road {
    ShowSettings settings;
    int width;
    int height;
    bool half;  // turned by a half: the fit's row y is the picture's row height - 1 - y, backwards
    ColourCensus census;
    Fitter fitter;

    Road(int width, int height, const ShowSettings& s)
        : settings(s),
          width(width),
          height(height),
          half(quarter_turns(s.rotation) == 2),
          census(width, height),
          fitter(width, height, s.fit, kGlassWidth, kGlassHeight) {}
};

bool RowsToInks::takes(int width, int height, const ShowSettings& settings) {
    return quarter_turns(settings.rotation) % 2 == 0 && !(width == kGlassWidth && height == kGlassHeight);
}

RowsToInks::RowsToInks(int width, int height, const ShowSettings& settings)
    : road_(std::make_unique<Road>(width, height, settings)) {}

RowsToInks::~RowsToInks() = default;

void RowsToInks::add_rows(int first, int count, const std::uint8_t* rgba) {
    Road& road = *road_;
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(road.width);
    for (int r = 0; r < count; ++r) {
        const int y = first + r;
        const std::uint8_t* row = rgba + row_bytes * static_cast<std::size_t>(r);
        road.census.add_row(y, row);
        road.fitter.add_row(road.half ? road.height - 1 - y : y, row, road.half);
    }
}

InkPicture RowsToInks::finish(InkChoice* choice) {
    FittedPicture fitted = road_->fitter.finish();
    return fitted_to_inks(fitted, choose(road_->census.kind(), road_->settings), road_->settings, choice);
}

InkPicture white_glass() {
    InkPicture glass;
    glass.width = kGlassWidth;
    glass.height = kGlassHeight;
    glass.inks.assign(static_cast<std::size_t>(kGlassWidth) * kGlassHeight, Ink::White);
    return glass;
}

namespace {
constexpr std::array<std::pair<std::string_view, Fit>, 3> kFits = {
    {{"contain", Fit::Contain}, {"cover", Fit::Cover}, {"stretch", Fit::Stretch}}};
constexpr std::array<std::pair<std::string_view, Dither>, 5> kDithers = {{{"auto", Dither::Auto},
                                                                          {"diffusion", Dither::Diffusion},
                                                                          {"atkinson", Dither::Atkinson},
                                                                          {"ordered", Dither::Ordered},
                                                                          {"none", Dither::None}}};
constexpr std::array<std::pair<std::string_view, Levels>, 2> kLevels = {{{"auto", Levels::Auto}, {"none", Levels::None}}};
constexpr std::array<std::pair<std::string_view, Inks>, 2> kInks = {{{"bwr", Inks::Bwr}, {"bw", Inks::Bw}}};

template <typename Value, std::size_t N>
bool parse_name(std::string_view name, const std::array<std::pair<std::string_view, Value>, N>& table, Value& value) {
    for (const auto& [known, v] : table) {
        if (known == name) {
            value = v;
            return true;
        }
    }
    return false;
}

template <typename Value, std::size_t N>
std::string_view name_of(Value value, const std::array<std::pair<std::string_view, Value>, N>& table) {
    for (const auto& [name, v] : table) {
        if (v == value) return name;
    }
    return "?";
}
}  // namespace

bool parse_fit(std::string_view name, Fit& fit) { return parse_name(name, kFits, fit); }
bool parse_dither(std::string_view name, Dither& dither) { return parse_name(name, kDithers, dither); }
std::string_view fit_name(Fit fit) { return name_of(fit, kFits); }
std::string_view dither_name(Dither dither) { return name_of(dither, kDithers); }
bool parse_levels(std::string_view name, Levels& levels) { return parse_name(name, kLevels, levels); }
bool parse_inks(std::string_view name, Inks& inks) { return parse_name(name, kInks, inks); }
std::string_view inks_name(Inks inks) { return name_of(inks, kInks); }

std::string choice_text(const InkChoice& choice, bool dither_given) {
    std::string text;
    if (choice.as_is) {
        text = "inks as they are";
    } else if (dither_given) {
        text = "dither " + std::string(dither_name(choice.dither));
    } else {
        text = choice.kind == PictureKind::Graphics ? "graphics: " : "photo: ";
        text += choice.strokes ? "strokes kept" : choice.dither == Dither::None ? "nearest ink" : dither_name(choice.dither);
    }
    if (choice.levels) text += ", levels auto";
    return text;
}

}  // namespace epd_pictures

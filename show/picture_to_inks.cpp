#include "picture_to_inks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace epd_show {

namespace {

constexpr LinearRgb kWhite = {1.0f, 1.0f, 1.0f};

const std::array<float, 256>& srgb_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int code = 0; code < 256; ++code) {
            // Code 10 (0.0392) still takes the straight part and code 11 (0.0431) the power; code
            // 128 comes out at about 0.216, not 0.5.
            const double v = code / 255.0;
            values[static_cast<std::size_t>(code)] =
                static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// Adding 4 brings a negative remainder back into 0..3: -90 gives 3 and 450 gives 1. An angle
// between quarter turns is cut toward zero, so 135 gives 1.
int quarter_turns(int rotation) { return ((rotation / 90) % 4 + 4) % 4; }

// The picture as turned: pixel (x, y) of the turned picture and its size.
struct TurnedView {
    const RgbaPicture& picture;
    int turns;

    int width() const { return turns % 2 ? picture.height : picture.width; }
    int height() const { return turns % 2 ? picture.width : picture.height; }

    // Goes back from the turned position to the stored pixel; x and y must lie within width() and
    // height(). For a stored picture 122 wide and 250 high with one clockwise turn, (0, 0) reads
    // stored (0, 249) and (249, 121) reads (121, 0).
    const std::uint8_t* at(int x, int y) const {
        int sx = x;
        int sy = y;
        switch (turns) {
            case 1: sx = y, sy = picture.height - 1 - x; break;
            case 2: sx = picture.width - 1 - x, sy = picture.height - 1 - y; break;
            case 3: sx = picture.width - 1 - y, sy = x; break;
            default: break;
        }
        return picture.rgba.data() + 4 * (static_cast<std::size_t>(sy) * picture.width + sx);
    }
};

// A pixel composited onto white, in linear light.
LinearRgb on_white(const std::uint8_t* rgba) {
    const auto& table = srgb_table();
    const float alpha = rgba[3] / 255.0f;
    LinearRgb out;
    // Alpha 0 gives white whatever the stored colour; black at alpha 128 gives 1 - 128 / 255,
    // about 0.498.
    for (int c = 0; c < 3; ++c) out[c] = table[rgba[c]] * alpha + (1.0f - alpha);
    return out;
}

// The source samples and weights that make each target sample along one axis.
struct Tap {
    int index;
    float weight;
};
struct AxisTaps {
    std::vector<std::size_t> first;  // target i uses taps[first[i]] .. taps[first[i + 1]]
    std::vector<Tap> taps;
    int lowest = 0;   // smallest source index used
    int highest = 0;  // largest source index used
};

// Target samples 0 .. target_size - 1 cover the source span [from, from +
// length) evenly. Shrinking, each target sample is the area average of the
// source samples under it; otherwise it is interpolated between the two
// source sample centres around its own centre.
AxisTaps axis_taps(double from, double length, int source_size, int target_size) {
    AxisTaps axis;
    axis.lowest = source_size - 1;
    const double step = length / target_size;
    const auto add = [&](int index, double weight) {
        axis.taps.push_back({index, static_cast<float>(weight)});
        axis.lowest = std::min(axis.lowest, index);
        axis.highest = std::max(axis.highest, index);
    };
    for (int i = 0; i < target_size; ++i) {
        axis.first.push_back(axis.taps.size());
        if (step > 1.0) {
            const double begin = from + i * step;
            const double end = begin + step;
            const int j0 = std::max(0, static_cast<int>(std::floor(begin)));
            const int j1 = std::min(source_size, static_cast<int>(std::ceil(end)));
            // Dividing by the total makes the weights add up to 1, so a flat colour stays as it
            // is. 5 samples onto 2: step is 2.5, target 0 gets 0.4, 0.4 and 0.2 of samples 0 to 2,
            // and target 1 gets 0.2, 0.4 and 0.4 of samples 2 to 4.
            double total = 0;
            for (int j = j0; j < j1; ++j) total += std::min(end, j + 1.0) - std::max(begin, double(j));
            for (int j = j0; j < j1; ++j) {
                const double overlap = std::min(end, j + 1.0) - std::max(begin, double(j));
                if (overlap > 0) add(j, overlap / total);
            }
        } else {
            // The halves align sample centres, and the clamp repeats the edge sample beyond the
            // outermost ones. 2 samples onto 4: the centres are 0, 0.25, 0.75 and 1, so target 1
            // mixes 0.75 of sample 0 with 0.25 of sample 1.
            const double centre = std::clamp(from + (i + 0.5) * step - 0.5, 0.0, double(source_size - 1));
            const int j = static_cast<int>(std::floor(centre));
            const double t = centre - j;
            add(j, 1.0 - t);
            if (t > 0 && j + 1 < source_size) add(j + 1, t);
        }
    }
    // One entry past the last target, so that first[i + 1] exists for it too.
    axis.first.push_back(axis.taps.size());
    return axis;
}

struct Rect {
    double x, y, width, height;
};

// fit_picture's work, fed the turned picture a row at a time in any order:
// each row is scaled across as it comes (only the rows and columns the fit
// uses), and down once all are in. Every sum adds its taps in the order of
// their source index, so the result is the same however the rows come.
class Fitter {
public:
    // source_width x source_height: the turned picture's size.
    Fitter(int source_width, int source_height, Fit fit, int width, int height) : source_width_(source_width) {
        out_.width = width;
        out_.height = height;
        out_.pixels.assign(static_cast<std::size_t>(width) * height, kWhite);
        if (source_width <= 0 || source_height <= 0 || width <= 0 || height <= 0) return;

        // Which part of the source goes to which part of the target.
        Rect source{0, 0, double(source_width), double(source_height)};
        int target_x = 0, target_y = 0, target_width = width, target_height = height;
        const double scale_x = double(width) / source_width;
        const double scale_y = double(height) / source_height;
        if (fit == Fit::Contain) {
            const double scale = std::min(scale_x, scale_y);
            target_width = std::clamp(static_cast<int>(std::lround(source_width * scale)), 1, width);
            target_height = std::clamp(static_cast<int>(std::lround(source_height * scale)), 1, height);
            target_x = (width - target_width) / 2;
            target_y = (height - target_height) / 2;
        } else if (fit == Fit::Cover) {
            const double scale = std::max(scale_x, scale_y);
            source.width = std::min(double(source_width), width / scale);
            source.height = std::min(double(source_height), height / scale);
            source.x = (source_width - source.width) / 2;
            source.y = (source_height - source.height) / 2;
        }
        out_.content_x = target_x;
        out_.content_y = target_y;
        out_.content_width = target_width;
        out_.content_height = target_height;
        across_ = axis_taps(source.x, source.width, source_width, target_width);
        down_ = axis_taps(source.y, source.height, source_height, target_height);
        used_ = true;
        row_.resize(static_cast<std::size_t>(source_width));
        across_done_.resize(static_cast<std::size_t>(down_.highest - down_.lowest + 1) * target_width);
    }

    bool wants(int y) const { return used_ && y >= down_.lowest && y <= down_.highest; }

    // Turned row y: pixel x at pixels + 4 * x, or with `reversed` at
    // pixels + 4 * (source_width - 1 - x).
    void add_row(int y, const std::uint8_t* pixels, bool reversed) {
        if (!wants(y)) return;
        const auto& table = srgb_table();
        for (int x = across_.lowest; x <= across_.highest; ++x) {
            const std::uint8_t* p = pixels + 4 * static_cast<std::size_t>(reversed ? source_width_ - 1 - x : x);
            // Opaque, on_white is the table's value itself.
            const LinearRgb c = p[3] == 255 ? LinearRgb{table[p[0]], table[p[1]], table[p[2]]} : on_white(p);
            row_[static_cast<std::size_t>(x)] = {c[0], c[1], c[2], 0.0f};
        }
        const int target_width = out_.content_width;
        LinearRgb* done = across_done_.data() + static_cast<std::size_t>(y - down_.lowest) * target_width;
        for (int i = 0; i < target_width; ++i) {
            Lanes sum{};
            for (std::size_t t = across_.first[i]; t < across_.first[i + 1]; ++t) {
                const Tap& tap = across_.taps[t];
                const Lanes& value = row_[static_cast<std::size_t>(tap.index)];
                for (int c = 0; c < 4; ++c) sum.v[c] += tap.weight * value.v[c];
            }
            done[i] = {sum.v[0], sum.v[1], sum.v[2]};
        }
    }

    // Once every row that wants() is in.
    LinearPicture finish() {
        if (!used_) return std::move(out_);
        // Each target row's sums side by side, a source row at a time: each
        // sum still adds its taps in order.
        const int target_width = out_.content_width;
        for (int j = 0; j < out_.content_height; ++j) {
            LinearRgb* sums = out_.pixels.data() + static_cast<std::size_t>(out_.content_y + j) * out_.width + out_.content_x;
            std::fill_n(sums, target_width, LinearRgb{});
            for (std::size_t t = down_.first[j]; t < down_.first[j + 1]; ++t) {
                const Tap& tap = down_.taps[t];
                const LinearRgb* row = across_done_.data() + static_cast<std::size_t>(tap.index - down_.lowest) * target_width;
                for (int i = 0; i < target_width; ++i) {
                    for (int c = 0; c < 3; ++c) sums[i][c] += tap.weight * row[i][c];
                }
            }
        }
        return std::move(out_);
    }

private:
    int source_width_;
    bool used_ = false;
    LinearPicture out_;
    AxisTaps across_, down_;
    // A colour and a spare lane, so that the three sums go side by side.
    struct alignas(16) Lanes {
        float v[4];
    };
    std::vector<Lanes> row_;              // the row being added, in linear light
    std::vector<LinearRgb> across_done_;  // rows down_.lowest .. highest, scaled across
};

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
    // to_inks passes values from -0.5 to 1.5, beyond what these formulas describe.
    const double r = std::clamp(colour[0], 0.0f, 1.0f);
    const double g = std::clamp(colour[1], 0.0f, 1.0f);
    const double b = std::clamp(colour[2], 0.0f, 1.0f);
    // sRGB primaries to XYZ, relative to the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    constexpr double kDelta = 6.0 / 29.0;
    const auto f = [](double t) {
        // The straight piece takes over below about 0.008856, where the cube root grows too steep;
        // black gives f = 4 / 29 and so a lightness of 116 * 4 / 29 - 16 = 0.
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

// In the order of Ink, because nearest_ink casts the index back to an ink.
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

LinearPicture fit_picture(const RgbaPicture& picture, int rotation, Fit fit, int width, int height) {
    const TurnedView view{picture, quarter_turns(rotation)};
    Fitter fitter(view.width(), view.height(), fit, width, height);
    if (view.turns % 2 == 0) {
        // Turned by a half, row y is the file's row height - 1 - y backwards.
        const bool half = view.turns == 2;
        for (int y = 0; y < view.height(); ++y) {
            if (fitter.wants(y)) fitter.add_row(y, view.at(half ? view.width() - 1 : 0, y), half);
        }
    } else {
        std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(view.width()));
        for (int y = 0; y < view.height(); ++y) {
            if (!fitter.wants(y)) continue;
            for (int x = 0; x < view.width(); ++x) std::copy_n(view.at(x, y), 4, row.data() + 4 * static_cast<std::size_t>(x));
            fitter.add_row(y, row.data(), false);
        }
    }
    return fitter.finish();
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

float luminance(const LinearRgb& c) { return 0.2126729f * c[0] + 0.7151522f * c[1] + 0.0721750f * c[2]; }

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

void set_tone(LinearPicture& picture, bool levels, int contrast) {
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
        const float low = percentile(0.005);
        const float high = percentile(0.995);
        // A picture of one tone keeps it.
        if (high - low > 1e-3f) {
            for (int y = picture.content_y; y < picture.content_y + picture.content_height; ++y) {
                for (int x = picture.content_x; x < picture.content_x + picture.content_width; ++x) {
                    LinearRgb& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                    for (float& v : c) v = std::clamp((v - low) / (high - low), 0.0f, 1.0f);
                }
            }
        }
    }
    if (contrast != 0) {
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

// Needs an exact match, so one pixel of (254, 0, 0) or of partial alpha sends the picture through
// the resampling path. Full transparency counts as white, as it would after compositing. glass is
// written only on success.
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
    if (settings.dither == Dither::Auto)
        chosen.dither = chosen.kind == PictureKind::Graphics ? Dither::None : Dither::Diffusion;
    chosen.levels = settings.levels == Levels::Auto ||
                    (settings.levels == Levels::ByPicture && settings.dither == Dither::Auto &&
                     chosen.kind == PictureKind::Graphics);
    return chosen;
}

// The rest of the road, from the fitted picture.
InkPicture fitted_to_inks(LinearPicture& fitted, const InkChoice& chosen, const ShowSettings& settings,
                          InkChoice* choice) {
    set_tone(fitted, chosen.levels, settings.contrast);
    if (choice) *choice = chosen;
    return to_inks(fitted, chosen.dither, settings.inks);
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
    LinearPicture fitted = fit_picture(picture, settings.rotation, settings.fit, kGlassWidth, kGlassHeight);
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
    LinearPicture fitted = road_->fitter.finish();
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

// Matches the whole name, case included; on an unknown name value keeps what it had.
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

// The returned view points at a string literal, so it stays valid for the whole run; a value
// outside the table gives "?".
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
        text += choice.dither == Dither::None ? "nearest ink" : dither_name(choice.dither);
    }
    if (choice.levels) text += ", levels auto";
    return text;
}

}  // namespace epd_show

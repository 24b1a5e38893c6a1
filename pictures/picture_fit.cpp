/*
 * Scales a picture in linear light by weighted sums along one axis, then the other. The Fitter's
 * constructor works out which source samples feed each target sample; add_row converts one source
 * row, sums it across and stores it, and merges it into the darkest and lightest pixels kept so
 * far; finish sums the stored rows down. fit_whole drives this for a picture in memory: it walks
 * the turned rows, passes on the wanted ones and calls finish last. finish moves the result out,
 * so one Fitter serves one picture.
 */
#include "picture_fit.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace epd_pictures {

namespace {

constexpr LinearRgb kWhite = {1.0f, 1.0f, 1.0f};

// A pixel composited onto white, in linear light.
LinearRgb on_white(const std::uint8_t* rgba) {
    const auto& table = srgb_table();
    const float alpha = rgba[3] / 255.0f;
    LinearRgb out;
    // White is 1 in every channel, so the share alpha leaves over is added as it is: black at
    // alpha 51 gives 0 * 0.2 + 0.8 = 0.8, and alpha 0 gives white whatever the colour.
    for (int c = 0; c < 3; ++c) out[c] = table[rgba[c]] * alpha + (1.0f - alpha);
    return out;
}

// Target samples 0 .. target_size - 1 cover the source span [from, from +
// length) evenly. Shrinking, each target sample is the area average of the
// source samples under it; otherwise it is interpolated between the two
// source sample centres around its own centre.
AxisTaps axis_taps(double from, double length, int source_size, int target_size) {
    AxisTaps axis;
    // Starts at the far end so that the first tap pulls it down; highest starts at 0 and is pushed
    // up.
    axis.lowest = source_size - 1;
    const double step = length / target_size;
    const auto add = [&](int index, double weight, bool under) {
        axis.taps.push_back({index, static_cast<float>(weight), under});
        axis.lowest = std::min(axis.lowest, index);
        axis.highest = std::max(axis.highest, index);
    };
    for (int i = 0; i < target_size; ++i) {
        axis.first.push_back(axis.taps.size());
        if (step > 1.0) {
            // Five samples onto two: step is 2.5, target 0 covers [0, 2.5) with overlaps 1, 1 and
            // 0.5, so weights 0.4, 0.4 and 0.2. Sample 2 is split evenly and counts as under both
            // targets.
            const double begin = from + i * step;
            const double end = begin + step;
            const int j0 = std::max(0, static_cast<int>(std::floor(begin)));
            const int j1 = std::min(source_size, static_cast<int>(std::ceil(end)));
            // Dividing by the overlap really found, not by step, keeps the weights' sum at 1 even
            // where rounding or the clamping of j0 and j1 trims the span.
            double total = 0;
            for (int j = j0; j < j1; ++j) total += std::min(end, j + 1.0) - std::max(begin, double(j));
            for (int j = j0; j < j1; ++j) {
                const double overlap = std::min(end, j + 1.0) - std::max(begin, double(j));
                if (overlap > 0) add(j, overlap / total, overlap >= 0.5);
            }
        } else {
            // Sample centres lie at half positions, hence the two 0.5 terms. Two samples onto four
            // give centres -0.25, 0.25, 0.75 and 1.25; the clamp makes the outer ones 0 and 1, so
            // the edges repeat the edge sample, and the second target weighs its samples 0.75 and
            // 0.25.
            const double centre = std::clamp(from + (i + 0.5) * step - 0.5, 0.0, double(source_size - 1));
            const int j = static_cast<int>(std::floor(centre));
            const double t = centre - j;
            add(j, 1.0 - t, t <= 0.5);
            if (t > 0 && j + 1 < source_size) add(j + 1, t, t >= 0.5);
        }
        // Every target sample has a source sample under it: the heaviest.
        const auto begin = axis.taps.begin() + static_cast<std::ptrdiff_t>(axis.first.back());
        if (begin != axis.taps.end() && std::none_of(begin, axis.taps.end(), [](const Tap& t) { return t.under; }))
            std::max_element(begin, axis.taps.end(), [](const Tap& a, const Tap& b) { return a.weight < b.weight; })
                ->under = true;
    }
    // Closes the last target's run, so first[i + 1] can be read for every target i.
    axis.first.push_back(axis.taps.size());
    return axis;
}

// A part of the source in source pixels, fractional because Cover may cut through a pixel.
struct Rect {
    double x, y, width, height;
};

// One total order of colours, darkest first: luminance (lane 3), then the
// channels, so the extremes do not depend on the order the rows come in.
template <typename L>
bool darker(const L& a, const L& b) {
    // Luminance decides alone when it differs, so the infinities the constructor stores there give
    // way to the first real pixel. Equal colours are not darker either way round.
    if (a.v[3] != b.v[3]) return a.v[3] < b.v[3];
    if (a.v[0] != b.v[0]) return a.v[0] < b.v[0];
    if (a.v[1] != b.v[1]) return a.v[1] < b.v[1];
    return a.v[2] < b.v[2];
}

}  // namespace

const std::array<float, 256>& srgb_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int code = 0; code < 256; ++code) {
            const double v = code / 255.0;
            // Codes 0 to 10 take the straight part (10 / 255 is about 0.0392); 11 is the first on
            // the curve.
            values[static_cast<std::size_t>(code)] =
                static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// A negative remainder stays negative in C++, hence the added 4: -90 gives -1, then 3; 450 gives
// 5, then 1. An angle between quarter turns is cut towards zero.
int quarter_turns(int rotation) { return ((rotation / 90) % 4 + 4) % 4; }

// Expects linear light, not sRGB codes. The weights sum to 1 within rounding, so a grey's
// luminance is its channel value.
float luminance(const LinearRgb& c) { return 0.2126729f * c[0] + 0.7151522f * c[1] + 0.0721750f * c[2]; }

Fitter::Fitter(int source_width, int source_height, Fit fit, int width, int height) : source_width_(source_width) {
    // White everywhere first: finish writes only the content rectangle, so the bars Contain leaves
    // keep this value.
    for (LinearPicture* p : {&out_.average, &out_.darkest, &out_.lightest}) {
        p->width = width;
        p->height = height;
        p->pixels.assign(static_cast<std::size_t>(width) * height, kWhite);
    }
    // With nothing to fit, used_ stays false: wants() refuses every row and finish() returns the
    // pictures as they are here.
    if (source_width <= 0 || source_height <= 0 || width <= 0 || height <= 0) return;

    // Which part of the source goes to which part of the target.
    Rect source{0, 0, double(source_width), double(source_height)};
    // Stretch takes neither branch below: the whole source goes onto the whole target.
    int target_x = 0, target_y = 0, target_width = width, target_height = height;
    const double scale_x = double(width) / source_width;
    const double scale_y = double(height) / source_height;
    if (fit == Fit::Contain) {
        // 1000 x 500 onto 250 x 122 takes the smaller scale, 0.244, giving 244 x 122 at x = 3. The
        // clamp to 1 keeps a very thin picture from rounding away to nothing.
        const double scale = std::min(scale_x, scale_y);
        target_width = std::clamp(static_cast<int>(std::lround(source_width * scale)), 1, width);
        target_height = std::clamp(static_cast<int>(std::lround(source_height * scale)), 1, height);
        target_x = (width - target_width) / 2;
        target_y = (height - target_height) / 2;
    } else if (fit == Fit::Cover) {
        // 1000 x 500 onto 250 x 122 takes the larger scale, 0.25, so 488 of the 500 source rows
        // are used, from row 6. The min keeps rounding from reaching past the picture.
        const double scale = std::max(scale_x, scale_y);
        source.width = std::min(double(source_width), width / scale);
        source.height = std::min(double(source_height), height / scale);
        source.x = (source_width - source.width) / 2;
        source.y = (source_height - source.height) / 2;
    }
    for (LinearPicture* p : {&out_.average, &out_.darkest, &out_.lightest}) {
        p->content_x = target_x;
        p->content_y = target_y;
        p->content_width = target_width;
        p->content_height = target_height;
    }
    across_ = axis_taps(source.x, source.width, source_width, target_width);
    down_ = axis_taps(source.y, source.height, source_height, target_height);
    used_ = true;
    row_.resize(static_cast<std::size_t>(source_width));
    // Rows may come in any order, so all the used ones are kept until finish, indexed from
    // down_.lowest.
    across_done_.resize(static_cast<std::size_t>(down_.highest - down_.lowest + 1) * target_width);
    const std::size_t content = static_cast<std::size_t>(target_width) * target_height;
    darkest_.assign(content, Lanes{{0, 0, 0, INFINITY}});
    lightest_.assign(content, Lanes{{0, 0, 0, -INFINITY}});
    // The source columns under each target column, a run of them.
    columns_under_.assign(static_cast<std::size_t>(target_width), {INT_MAX, -1});
    for (int i = 0; i < target_width; ++i) {
        for (std::size_t t = across_.first[i]; t < across_.first[i + 1]; ++t) {
            if (!across_.taps[t].under) continue;
            auto& [first, last] = columns_under_[static_cast<std::size_t>(i)];
            first = std::min(first, across_.taps[t].index);
            last = std::max(last, across_.taps[t].index);
        }
    }
    // The reverse of the taps: for each source row, the target rows it lies under. A pair left at
    // {INT_MAX, -1} has first > last and means none.
    rows_under_.assign(static_cast<std::size_t>(down_.highest - down_.lowest + 1), {INT_MAX, -1});
    for (int j = 0; j < target_height; ++j) {
        for (std::size_t t = down_.first[j]; t < down_.first[j + 1]; ++t) {
            if (!down_.taps[t].under) continue;
            auto& [first, last] = rows_under_[static_cast<std::size_t>(down_.taps[t].index - down_.lowest)];
            first = std::min(first, j);
            last = std::max(last, j);
        }
    }
}

void Fitter::add_row(int y, const std::uint8_t* pixels, bool reversed) {
    // Also keeps y - down_.lowest inside the buffers below; a caller's own wants() test only saves
    // preparing the row.
    if (!wants(y)) return;
    const auto& table = srgb_table();
    for (int x = across_.lowest; x <= across_.highest; ++x) {
        const std::uint8_t* p = pixels + 4 * static_cast<std::size_t>(reversed ? source_width_ - 1 - x : x);
        // Opaque, on_white is the table's value itself.
        const LinearRgb c = p[3] == 255 ? LinearRgb{table[p[0]], table[p[1]], table[p[2]]} : on_white(p);
        row_[static_cast<std::size_t>(x)] = {{c[0], c[1], c[2], luminance(c)}};
    }
    const int target_width = out_.average.content_width;
    // The slot depends on y alone and is overwritten, not added to, so giving the same row twice
    // changes nothing.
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
    merge_extremes(y);
}

// Reads the row from row_, so it must run after add_row has filled it and before the next row
// replaces it.
void Fitter::merge_extremes(int y) {
    const auto [first, last] = rows_under_[static_cast<std::size_t>(y - down_.lowest)];
    // A row can feed the average yet lie under no target row, such as an edge row that Cover cuts
    // more than half away.
    if (first > last) return;
    const int target_width = out_.average.content_width;
    for (int i = 0; i < target_width; ++i) {
        // The row's extremes under column i by luminance alone, the first of
        // equals: the same whatever the order of the rows.
        const auto [x0, x1] = columns_under_[static_cast<std::size_t>(i)];
        // x0 is a real column: axis_taps marks at least one source sample under every target
        // sample.
        int dark_x = x0, light_x = x0;
        float dark_lum = row_[static_cast<std::size_t>(x0)].v[3], light_lum = dark_lum;
        for (int x = x0 + 1; x <= x1; ++x) {
            const float lum = row_[static_cast<std::size_t>(x)].v[3];
            const bool is_darker = lum < dark_lum;
            const bool is_lighter = lum > light_lum;
            dark_lum = is_darker ? lum : dark_lum;
            dark_x = is_darker ? x : dark_x;
            light_lum = is_lighter ? lum : light_lum;
            light_x = is_lighter ? x : light_x;
        }
        const Lanes& dark = row_[static_cast<std::size_t>(dark_x)];
        const Lanes& light = row_[static_cast<std::size_t>(light_x)];
        // Enlarging, one source row can lie under several target rows; its extremes are found once
        // and merged into each.
        for (int j = first; j <= last; ++j) {
            const std::size_t at = static_cast<std::size_t>(j) * target_width + i;
            if (darker(dark, darkest_[at])) darkest_[at] = dark;
            if (darker(lightest_[at], light)) lightest_[at] = light;
        }
    }
}

FittedPicture Fitter::finish() {
    if (!used_) return std::move(out_);
    // Each target row's sums side by side, a source row at a time: each
    // sum still adds its taps in order.
    LinearPicture& average = out_.average;
    const int target_width = average.content_width;
    for (int j = 0; j < average.content_height; ++j) {
        const std::size_t row_start = static_cast<std::size_t>(average.content_y + j) * average.width + average.content_x;
        LinearRgb* sums = average.pixels.data() + row_start;
        // These pixels still hold the constructor's white, which would otherwise be added to every
        // sum.
        std::fill_n(sums, target_width, LinearRgb{});
        for (std::size_t t = down_.first[j]; t < down_.first[j + 1]; ++t) {
            const Tap& tap = down_.taps[t];
            const LinearRgb* row = across_done_.data() + static_cast<std::size_t>(tap.index - down_.lowest) * target_width;
            for (int i = 0; i < target_width; ++i) {
                for (int c = 0; c < 3; ++c) sums[i][c] += tap.weight * row[i][c];
            }
        }
        for (int i = 0; i < target_width; ++i) {
            const Lanes& dark = darkest_[static_cast<std::size_t>(j) * target_width + i];
            const Lanes& light = lightest_[static_cast<std::size_t>(j) * target_width + i];
            out_.darkest.pixels[row_start + i] = {dark.v[0], dark.v[1], dark.v[2]};
            out_.lightest.pixels[row_start + i] = {light.v[0], light.v[1], light.v[2]};
        }
    }
    return std::move(out_);
}

FittedPicture fit_whole(const RgbaPicture& picture, int rotation, Fit fit, int width, int height) {
    // quarter_turns gives 0 to 3, the cases at() knows. The view only refers to the picture, which
    // must outlive it.
    const TurnedView view{picture, quarter_turns(rotation)};
    Fitter fitter(view.width(), view.height(), fit, width, height);
    if (view.turns % 2 == 0) {
        // Turned by a half, row y is the file's row height - 1 - y backwards.
        const bool half = view.turns == 2;
        for (int y = 0; y < view.height(); ++y) {
            // With a half turn, at(width - 1, y) is the first pixel of the file's row in memory,
            // the address add_row counts from when reversed. No pixels are copied.
            if (fitter.wants(y)) fitter.add_row(y, view.at(half ? view.width() - 1 : 0, y), half);
        }
    } else {
        // After a quarter turn a row is a column of the file, so its pixels are gathered here
        // first. One buffer serves all rows because add_row is done with it when it returns.
        std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(view.width()));
        for (int y = 0; y < view.height(); ++y) {
            if (!fitter.wants(y)) continue;
            for (int x = 0; x < view.width(); ++x) std::copy_n(view.at(x, y), 4, row.data() + 4 * static_cast<std::size_t>(x));
            fitter.add_row(y, row.data(), false);
        }
    }
    return fitter.finish();
}

// Does the full work of fit_whole, extremes included, and keeps only the average.
LinearPicture fit_picture(const RgbaPicture& picture, int rotation, Fit fit, int width, int height) {
    return fit_whole(picture, rotation, fit, width, height).average;
}

}  // namespace epd_pictures

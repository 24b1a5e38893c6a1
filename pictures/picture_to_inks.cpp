/*
 * Turns a decoded picture into the inks of a 250 x 122 glass, along one of two entrances that
 * share their last steps. picture_to_inks takes a whole picture: it first tries to keep the pixels
 * as they are, and otherwise classifies and fits them. RowsToInks passes rows to a colour census
 * and a fitter as they arrive and joins the two results in finish, so the rows must all be in by
 * then. Both end in fitted_to_inks, which sets the tone first, because the inks are picked from
 * the toned colours.
 */
#include "picture_to_inks.h"

#include <algorithm>

#include "colour_census.h"
#include "error_diffusion.h"
#include "ink_colours.h"
#include "ordered_dither.h"
#include "picture_fit.h"
#include "stroke_inks.h"
#include "tone.h"

namespace epd_pictures {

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
    // A reference, so the three-ink case copies no pixels; grey is declared outside the branch
    // above because it must still exist here.
    const LinearPicture& picture = allowed == Inks::Bw ? grey : source;
    InkColours ink_colours;
    for (int i = 0; i < kInkCount; ++i)
        ink_colours[static_cast<std::size_t>(i)] = ink_linear(static_cast<Ink>(i));
    if (dither == Dither::None) {
        std::transform(picture.pixels.begin(), picture.pixels.end(), out.inks.begin(),
                       [allowed](const LinearRgb& c) { return nearest_ink(c, allowed); });
        return out;
    }
    if (dither == Dither::Ordered) {
        ordered_inks(picture, allowed, ink_colours, out);
        return out;
    }
    // Diffusion, Atkinson and also Auto end up here, since no branch above catches them.
    diffuse_inks(picture, dither, allowed, ink_colours, out);
    return out;
}

bool as_ink_glass(const RgbaPicture& picture, int rotation, InkPicture& glass) {
    const TurnedView view{picture, quarter_turns(rotation)};
    // The size is compared after turning: a 122 x 250 picture passes with a rotation of 90 and
    // fails with 0.
    if (view.width() != kGlassWidth || view.height() != kGlassHeight) return false;
    // Built aside and moved into glass after the last pixel passes, so a refusal halfway leaves
    // the caller's glass as it was.
    InkPicture inks;
    inks.width = kGlassWidth;
    inks.height = kGlassHeight;
    inks.inks.reserve(static_cast<std::size_t>(kGlassWidth) * kGlassHeight);
    for (int y = 0; y < kGlassHeight; ++y) {
        for (int x = 0; x < kGlassWidth; ++x) {
            const std::uint8_t* rgba = view.at(x, y);
            Ink ink = Ink::White;
            // With alpha 0 the colour bytes are ignored and the pixel stays White; alpha 1 to 254
            // would need blending, so it ends the attempt.
            if (rgba[3] == 255) {
                if (!ink_of({rgba[0], rgba[1], rgba[2]}, ink)) return false;
            } else if (rgba[3] != 0) {
                return false;
            }
            inks.inks.push_back(ink);
        }
    }
    glass = std::move(inks);
    return true;
}

namespace {

// What the road does with a picture of `kind` under `settings`.
InkChoice choose(PictureKind kind, const ShowSettings& settings) {
    InkChoice chosen;
    chosen.kind = kind;
    chosen.dither = settings.dither;
    // An explicit dither leaves strokes false even for graphics. With Atkinson and
    // Levels::ByPicture, a chart is therefore neither stroked nor stretched, while Levels::Auto
    // stretches a photo too.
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
    // Measured before apply_tone changes the average, and then reused unchanged for the extremes.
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
    // A glass with red in it cannot be kept under Inks::Bw, so it takes the ordinary road below
    // and the copy in glass is dropped.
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
    // Rotations of 0 and 180 alone pass the first test, and neither swaps the sides, so the
    // unturned size can be compared with the glass.
    return quarter_turns(settings.rotation) % 2 == 0 && !(width == kGlassWidth && height == kGlassHeight);
}

RowsToInks::RowsToInks(int width, int height, const ShowSettings& settings)
    : road_(std::make_unique<Road>(width, height, settings)) {}

// Defined here, where Road is complete, because unique_ptr needs the whole type to delete it.
RowsToInks::~RowsToInks() = default;

void RowsToInks::add_rows(int first, int count, const std::uint8_t* rgba) {
    Road& road = *road_;
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(road.width);
    for (int r = 0; r < count; ++r) {
        const int y = first + r;
        const std::uint8_t* row = rgba + row_bytes * static_cast<std::size_t>(r);
        // The census gets rows in source order, the fitter in turned order: with height 100 and a
        // half turn, row 0 becomes the fitter's row 99, read backwards.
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

}  // namespace epd_pictures

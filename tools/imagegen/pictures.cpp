#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace imagegen {

Faces::Faces(const std::string& font_dir)
    : bold(font_dir + "/DejaVuSans-Bold.ttf"),
      serif(font_dir + "/DejaVuSerif.ttf"),
      sans(font_dir + "/DejaVuSans.ttf") {}

namespace {

// The pen start that centres a layout's ink between columns left and right (inclusive).
int centred_x(const TextLayout& layout, int left, int right) {
    return (left + right + 1 - layout.box.width()) / 2 - layout.box.left;
}

// ---- The cat ---------------------------------------------------------------

// A black cat from the shoulders up, facing out of the picture, with large
// white eyes and its tail raised beside it. head is the centre of the head;
// tail_right puts the tail on the picture's right of the cat.
Shape cat(Point head, bool tail_right) {
    const double s = tail_right ? 1.0 : -1.0;
    const auto at = [&](double x, double y) { return Point{head.x + s * x, head.y + y}; };
    const Shape body = unite({
        ellipse(at(0, 0), 17, 13.5),                                                   // head
        polygon({at(-15.5, -5), at(-14, -25), at(-3, -12)}),                           // ears
        polygon({at(15.5, -5), at(14, -25), at(3, -12)}), ellipse(at(0, 27), 21, 17),  // shoulders
        ellipse(at(0, 12), 9, 6),                                                      // neck
    });
    // The tail leaves the shoulder, sweeps out and up, and curls at the tip.
    std::vector<Point> tail = bezier(at(15, 23), at(35, 25), at(33, 2), 24);
    const std::vector<Point> tip = bezier(at(33, 2), at(31, -13), at(39, -17), 16);
    tail.insert(tail.end(), tip.begin() + 1, tip.end());
    const Shape eyes = unite({disc(at(-6.5, -1.5), 5.2), disc(at(6.5, -1.5), 5.2)});
    const Shape pupils = unite({ellipse(at(-5.6, -1.2), 1.9, 3.4), ellipse(at(7.4, -1.2), 1.9, 3.4)});
    const Shape nose = polygon({at(-2.2, 5.2), at(2.2, 5.2), at(0, 7.8)});
    const Shape face_marks = unite({subtract(eyes, pupils), nose});
    return subtract(unite({body, tapered_stroke(tail, 3.6, 2.4)}), face_marks);
}

// ---- The cloud and the sun -------------------------------------------------

// A cloud of five puffs on a flat, rounded base, in the upper middle.
Shape cloud() {
    return unite({
        disc({122, 30}, 22),
        disc({96, 38}, 16),
        disc({150, 36}, 18),
        disc({75, 50}, 13),
        disc({172, 50}, 12),
        rounded_rect(62, 36, 184, 63, 12),
    });
}

// A sun: a disc with a round bite out of its lower right, and eight tapering
// rays of different lengths; lengths[k] is the ray at k * 45 degrees
// clockwise from the right. Each ray starts a gap away from the edge of the
// bitten disc.
Shape sun(Point centre, double radius, Point bite, double bite_radius, const std::array<double, 8>& lengths) {
    const Shape body = subtract(disc(centre, radius), disc(bite, bite_radius));
    Shape all = body;
    for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4;
        const Point dir{std::cos(a), std::sin(a)}, side{-dir.y, dir.x};
        // Where the ray's axis leaves the body, then the gap.
        double edge = 0;
        while (body({centre.x + dir.x * edge, centre.y + dir.y * edge})) edge += 0.25;
        const double r0 = edge + 3, r1 = r0 + lengths[static_cast<std::size_t>(k)], w = 3.2;
        all = unite({all, polygon({{centre.x + dir.x * r0 + side.x * w, centre.y + dir.y * r0 + side.y * w},
                                   {centre.x + dir.x * r1, centre.y + dir.y * r1},
                                   {centre.x + dir.x * r0 - side.x * w, centre.y + dir.y * r0 - side.y * w}})});
    }
    return all;
}

// ---- Text ------------------------------------------------------------------

constexpr TextStyle kTitleStyle{20, 20, 0, 128};
constexpr std::u32string_view kTitleLines[3] = {U"2.13inch E-Paper", U"250\u00D7122 pixels", U"Black, White, Red"};

void draw_centred(Bitmap& bitmap, Face& face, std::u32string_view text, const TextStyle& style, int baseline) {
    const TextLayout layout = face.lay_out(text, style);
    draw(bitmap, layout, centred_x(layout, 0, bitmap.width() - 1), baseline);
}

// ---- Digits ----------------------------------------------------------------

// One serif digit, its ink centred in a cell of the given size (vertically
// too, unless top is given).
Bitmap digit(Face& face, char32_t code, const TextStyle& style, int width, int height, int top = -1) {
    const TextLayout layout = face.lay_out(std::u32string(1, code), style);
    const Box box = layout.box;
    Bitmap cell(width, height);
    const int left = (width - box.width() + 1) / 2;
    const int y0 = top >= 0 ? top : (height - box.height() + 1) / 2;
    draw(cell, layout, left - box.left, y0 - box.top);
    return cell;
}

// Hinted, then moved half a pixel off the grid and cut at a high coverage: the
// hinted three-pixel horizontals of the round digits come out two pixels thick.
constexpr TextStyle kDigitStyle{54, 60, 0, 176, 0, 32};
constexpr TextStyle kSmallDigitStyle{26, 29, 0, 128};

// ---- Base map --------------------------------------------------------------

constexpr TextStyle kHeadingStyle{25, 25, 3, 128};
constexpr int kHeadingBaseline = 21;
// The frame: inside pixels span columns 6..243 and lines 25..104.
constexpr double kFrameLeft = 6, kFrameTop = 25, kFrameRight = 244, kFrameBottom = 105, kFrameRadius = 9;
constexpr TextStyle kCaptionStyle{14, 14, 0, 128};
constexpr int kCaptionBaseline = 118;
constexpr int kCaptionSpace = 5;  // pixels between the number and the words

void draw_base_maps(Faces& faces, Bitmap& black, Bitmap& red) {
    const Heading heading = lay_out_heading(faces);
    for (std::size_t i = 0; i < heading.layout.glyphs.size(); ++i) {
        const bool is_red =
            std::find(kHeadingRedLetters.begin(), kHeadingRedLetters.end(), i) != kHeadingRedLetters.end();
        draw_glyph(is_red ? red : black, heading.layout, i, heading.x, heading.baseline);
    }
    outline(black, rounded_rect(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, kFrameRadius));

    // Caption: the number in red, then the words in black, as one centred line.
    const TextLayout number = faces.serif.lay_out(U"2.13", kCaptionStyle);
    const TextLayout words = faces.sans.lay_out(U"inch E-paper", kCaptionStyle);
    const int words_offset = number.box.right + 1 + kCaptionSpace - words.box.left;
    const int total = words_offset + words.box.right + 1 - number.box.left;
    const int x = (kFrameWidth - total + 1) / 2 - number.box.left;
    draw(red, number, x, kCaptionBaseline);
    draw(black, words, x + words_offset, kCaptionBaseline);
}

}  // namespace

Heading lay_out_heading(Faces& faces) {
    TextLayout layout = faces.bold.lay_out(U"KORVALINE", kHeadingStyle);
    const int x = centred_x(layout, 0, kFrameWidth - 1);
    return {std::move(layout), x, kHeadingBaseline};
}

Pictures draw_pictures(Faces& faces) {
    Pictures p;
    for (Bitmap& b : p.images) b = Bitmap(kFrameWidth, kFrameHeight);
    for (Bitmap& b : p.basemaps) b = Bitmap(kFrameWidth, kFrameHeight);

    // Fast-refresh pair: the title and a black cat; a second cat, mirrored.
    for (int line = 0; line < 3; ++line) {
        draw_centred(p.images[0], faces.bold, kTitleLines[line], kTitleStyle, 20 + 24 * line);
    }
    paint(p.images[0], cat({207, 97}, true));
    paint(p.images[1], cat({42, 97}, false));

    // Full-refresh pair: the cloud over the title line; the sun to its left.
    paint(p.images[2], cloud());
    draw_centred(p.images[2], faces.bold, kTitleLines[0], kTitleStyle, 104);
    paint(p.images[3], sun({38, 37}, 18, {53, 52}, 12, {6, 5, 10, 13, 15, 11, 12, 9}));

    draw_base_maps(faces, p.basemaps[0], p.basemaps[1]);

    for (int d = 0; d < 10; ++d) {
        p.digits[static_cast<std::size_t>(d)] = digit(faces.serif, U'0' + d, kDigitStyle, kWindowWidth, kWindowHeight);
    }
    p.colon = Bitmap(kWindowWidth, kWindowHeight);
    // Two dots 9 columns by 8 lines: columns 11..19, lines 24..31 and 47..54.
    paint(p.colon, ellipse({15.5, 28}, 4.6, 4.1));
    paint(p.colon, ellipse({15.5, 51}, 4.6, 4.1));
    p.blank = Bitmap(kWindowWidth, kWindowHeight);
    for (int d = 1; d <= 9; ++d) {
        p.small_digits[static_cast<std::size_t>(d - 1)] =
            digit(faces.serif, U'0' + d, kSmallDigitStyle, kSmallSize, kSmallSize, 8);
    }
    return p;
}

}  // namespace imagegen

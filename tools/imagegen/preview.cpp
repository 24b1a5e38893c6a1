/*
 * Turns the one-bit pictures into canvases of inks and saves each canvas as a scaled PNG. Single
 * pictures are painted alone, pairs are layered black first and red second, and the counter and
 * the two cell sheets are composed on top of that. A canvas starts white and later paint
 * overwrites earlier paint, so the order of calls decides which ink shows. One helper does the
 * saving and gathers failures into a single result.
 */
#include "preview.h"

#include <cstdint>
#include <vector>

#include "inks.h"
#include "png_file.h"

namespace imagegen {

namespace {

using epd_pictures::Ink;
constexpr Ink kWhite = Ink::White;
constexpr Ink kBlack = Ink::Black;
constexpr Ink kRed = Ink::Red;

struct Canvas {
    int width, height;
    std::vector<Ink> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), kWhite) {}
    Ink& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Each canvas pixel a scale x scale block in its ink's colour.
bool write_png(const std::string& path, const Canvas& canvas, int scale) {
    const int width = canvas.width * scale, height = canvas.height * scale;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division picks the source pixel: at scale 3, output column 7 reads canvas
            // column 2.
            const epd_pictures::Rgb colour =
                epd_pictures::ink_rgb(canvas.pixels[static_cast<std::size_t>(y / scale * canvas.width + x / scale)]);
            rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
        }
    }
    return epd_pictures::write_rgb_png(path, width, height, rgb);
}

// Paints only the ink and leaves other pixels as they were, which lets pictures be layered.
// Nothing is clipped, so the picture must fit on the canvas at (x0, y0).
void put(Canvas& canvas, const Bitmap& picture, int x0, int y0, Ink ink) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.ink(x, y)) canvas.at(x0 + x, y0 + y) = ink;
        }
    }
}

// A full refresh: red where the second picture has ink, else black where the first has.
Canvas composed(const Bitmap& first, const Bitmap& second) {
    Canvas glass(kFrameWidth, kFrameHeight);
    put(glass, first, 0, 0, kBlack);
    put(glass, second, 0, 0, kRed);
    return glass;
}

// A picture on its own, its ink in the given colour.
Canvas alone(const Bitmap& picture, Ink ink) {
    Canvas canvas(picture.width(), picture.height());
    put(canvas, picture, 0, 0, ink);
    return canvas;
}

}  // namespace

bool write_previews(const Pictures& p, const std::string& dir, int scale) {
    bool ok = true;
    const auto save = [&](const std::string& name, Canvas canvas) {
        // The write stands before ok, so one failure does not short-circuit the files that follow.
        ok = write_png(dir + "/" + name, canvas, scale) && ok;
    };

    for (int i = 0; i < 4; ++i)
        save("gImage_" + std::to_string(i) + ".png", alone(p.images[static_cast<std::size_t>(i)], kBlack));
    save("gImage_basemap0.png", alone(p.basemaps[0], kBlack));
    save("gImage_basemap1.png", alone(p.basemaps[1], kBlack));
    save("glass_fast_pair.png", composed(p.images[0], p.images[1]));
    save("glass_full_pair.png", composed(p.images[2], p.images[3]));
    save("glass_base_map.png", composed(p.basemaps[0], p.basemaps[1]));

    // The counter at 12:34 over the base map: each window replaces the glass
    // under it, at glass (first + p, 34 + q).
    Canvas counter = composed(p.basemaps[0], p.basemaps[1]);
    // With 32 columns each, the windows cover 41..72, 73..104, 113..144, 155..186 and 187..218.
    // Unlike put, the loop below also writes white, wiping the base map under a window.
    const int first[5] = {41, 73, 113, 155, 187};
    const Bitmap* windows[5] = {&p.digits[1], &p.digits[2], &p.colon, &p.digits[3], &p.digits[4]};
    for (int w = 0; w < 5; ++w) {
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x)
                counter.at(first[w] + x, 34 + y) = windows[w]->ink(x, y) ? kBlack : kWhite;
        }
    }
    save("glass_counter_12_34.png", counter);

    // The window pictures side by side, and the small digits, each cell framed in red.
    Canvas cells(12 * (kWindowWidth + 1) + 1, kWindowHeight + 2);
    // The canvas must be two lines taller than the picture, for the frame above and below it.
    const auto framed = [](Canvas& canvas, const Bitmap& picture, int x0) {
        for (int y = 0; y < picture.height() + 2; ++y) canvas.at(x0, y) = canvas.at(x0 + picture.width() + 1, y) = kRed;
        for (int x = 0; x < picture.width() + 2; ++x)
            canvas.at(x0 + x, 0) = canvas.at(x0 + x, picture.height() + 1) = kRed;
        put(canvas, picture, x0 + 1, 1, kBlack);
    };
    // The step is one less than a framed cell's width, so neighbours share a border: cell 0 is
    // framed at columns 0 and 33, cell 1 at 33 and 66.
    for (int d = 0; d < 10; ++d) framed(cells, p.digits[static_cast<std::size_t>(d)], d * (kWindowWidth + 1));
    framed(cells, p.colon, 10 * (kWindowWidth + 1));
    framed(cells, p.blank, 11 * (kWindowWidth + 1));
    save("windows.png", cells);
    Canvas small(9 * (kSmallSize + 1) + 1, kSmallSize + 2);
    for (int d = 0; d < 9; ++d) framed(small, p.small_digits[static_cast<std::size_t>(d)], d * (kSmallSize + 1));
    save("small_digits.png", small);
    return ok;
}

}  // namespace imagegen

// Fuzz target: libepaper's window and coordinate arithmetic on arbitrary ints.
//
// An input is a picture's orientation and a few steps, each a Canvas call
// (point, line, rectangle, circle, text), a pixel read, or a window of a
// partial refresh through its band of stored rows. Coordinates are near the
// picture, at the ends of int or anywhere in it; sizes, radii, inks and fonts
// may be out of range or name none.
//
// Checks, the expectations worked out here in 64 bits:
//   - a call is refused with Error(BadArgument) exactly when an argument is
//     out of its range, and a refused call draws nothing;
//   - a drawing call changes only pixels inside its shape's box grown by its
//     dot, and only to its ink;
//   - where the drawing library's 16-bit coordinates are exact (every dot's
//     centre on the picture or next to it), the canvas draws the library's
//     own pixels (gui_reference.h);
//   - a window has a band exactly when it lies on the picture, and the band
//     is the window's gate lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "fuzz_check.h"
#include "gui_reference.h"
#include "window_band.h"

namespace {

using epaper::Canvas;
using epaper::Ink;
using epaper::Orientation;
using epaper::Picture;
using Coord = std::int64_t;

constexpr const char* kTarget = "epaper_fuzz";

void require(bool condition, const char* what) { fuzz_check::require(condition, kTarget, what); }

// Near the picture, at an end of int, or anywhere in it.
int pick_coordinate(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1: return in.ConsumeIntegralInRange(-20, 270);
        case 2: {
            constexpr int kEnds[] = {INT_MIN, INT_MIN + 1, -1, 0, 121, 122, 249, 250, INT_MAX - 1, INT_MAX};
            return kEnds[in.ConsumeIntegralInRange(0, 9)];
        }
        default: return in.ConsumeIntegral<int>();
    }
}

// Mostly an enumerator, now and then a value that names none.
template <typename Enum>
Enum pick_enum(FuzzedDataProvider& in, int count) {
    return static_cast<Enum>(in.ConsumeBool() ? in.ConsumeIntegralInRange(0, count - 1) : in.ConsumeIntegral<int>());
}

bool within(int value, int low, int high) { return value >= low && value <= high; }

// The pixels one call may change: a box, empty when the call draws nothing.
struct Box {
    Coord left = 0, top = 0, right = -1, bottom = -1;
    bool holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

Box around(Coord x0, Coord y0, Coord x1, Coord y1, Coord grow) {
    return {std::min(x0, x1) - grow, std::min(y0, y1) - grow, std::max(x0, x1) + grow, std::max(y0, y1) + grow};
}

// One canvas call as the input gives it.
struct Call {
    int kind = 0;  // point, line, rectangle, circle, text
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int size = 1;  // dot size or line width
    int radius = 0;
    bool flag = false;  // dotted or filled
    int font = 0;
    std::string text;
};

Call pick_call(FuzzedDataProvider& in) {
    Call call;
    call.kind = in.ConsumeIntegralInRange(0, 4);
    call.x0 = pick_coordinate(in), call.y0 = pick_coordinate(in);
    call.x1 = pick_coordinate(in), call.y1 = pick_coordinate(in);
    call.size = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 8) : in.ConsumeIntegralInRange(-2, 10);
    call.radius = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 300) : in.ConsumeIntegralInRange(-5, 30005);
    call.flag = in.ConsumeBool();
    call.font = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 4) : in.ConsumeIntegral<int>();
    call.text = in.ConsumeRandomLengthString(48);
    return call;
}

void run(Canvas& canvas, const Call& c, Ink ink) {
    switch (c.kind) {
        case 0: canvas.point(c.x0, c.y0, ink, c.size); break;
        case 1: canvas.line(c.x0, c.y0, c.x1, c.y1, ink, c.size, c.flag); break;
        case 2: canvas.rectangle(c.x0, c.y0, c.x1, c.y1, ink, c.flag, c.size); break;
        case 3: canvas.circle(c.x0, c.y0, c.radius, ink, c.flag, c.size); break;
        default: canvas.text(c.x0, c.y0, c.text, static_cast<epaper::Font>(c.font), ink); break;
    }
}

// The same call through the drawing library into `reference`, when its
// coordinates are exact there; false otherwise.
bool gui_call(const Call& c, int w, int h, std::function<void()>& reference) {
    const auto on = [&](int x, int y) { return within(x, -1, w) && within(y, -1, h); };
    const auto u = [](int v) { return static_cast<std::uint16_t>(v + 1); };
    const auto size = static_cast<std::uint32_t>(c.size);
    const BitmapFont* faces[] = {&Font8, &Font12, &Font16, &Font20, &Font24};  // Font's order
    switch (c.kind) {
        case 0:
            if (!on(c.x0, c.y0)) return false;
            reference = [=] { Gui_Draw_Point(u(c.x0), u(c.y0), 0, size, 1); };
            return true;
        case 1:
            if (!on(c.x0, c.y0) || !on(c.x1, c.y1)) return false;
            reference = [=] { Gui_Draw_Line(u(c.x0), u(c.y0), u(c.x1), u(c.y1), 0, size, c.flag ? 1 : 0); };
            return true;
        case 2:
            if (!on(c.x0, c.y0) || !on(c.x1, c.y1)) return false;
            reference = [=] { Gui_Draw_Rectangle(u(c.x0), u(c.y0), u(c.x1), u(c.y1), 0, c.flag ? 1 : 0, size); };
            return true;
        case 3:
            if (!on(c.x0 - c.radius, c.y0 - c.radius) || !on(c.x0 + c.radius, c.y0 + c.radius)) return false;
            reference = [=] {
                Gui_Draw_Circle(u(c.x0), u(c.y0), static_cast<std::uint16_t>(c.radius), 0, c.flag ? 1 : 0, size);
            };
            return true;
        default: {
            if (!within(c.x0, 0, w + 1) || !within(c.y0, 0, h + 1)) return false;
            const BitmapFont* face = faces[c.font];
            reference = [=] {
                Gui_Draw_Str(static_cast<std::uint16_t>(c.x0), static_cast<std::uint16_t>(c.y0), c.text.c_str(), face,
                             255, 0);
            };
            return true;
        }
    }
}

void check_call(Picture& picture, const Call& c, Ink ink) {
    const int w = picture.width(), h = picture.height();
    const bool ink_ok = within(static_cast<int>(ink), 0, 2);
    bool valid = ink_ok;
    Box box;
    const Coord grow = c.size - 1;
    switch (c.kind) {
        case 0: valid = valid && within(c.size, 1, 8), box = around(c.x0, c.y0, c.x0, c.y0, grow); break;
        case 1:
        case 2: valid = valid && within(c.size, 1, 8), box = around(c.x0, c.y0, c.x1, c.y1, grow); break;
        case 3:
            valid = valid && within(c.size, 1, 8) && within(c.x0, 0, w - 1) && within(c.y0, 0, h - 1) &&
                    within(c.radius, 0, 30000);
            box = around(Coord{c.x0} - c.radius, Coord{c.y0} - c.radius, Coord{c.x0} + c.radius, Coord{c.y0} + c.radius,
                         grow);
            break;
        default: valid = valid && within(c.font, 0, 4), box = {INT_MIN, INT_MIN, INT_MAX, INT_MAX}; break;
    }
    const Picture before = picture;
    Canvas canvas(picture);
    bool refused = false;
    try {
        run(canvas, c, ink);
    } catch (const epaper::Error& error) {
        require(error.kind() == epaper::ErrorKind::BadArgument,
                "a canvas call failed with another kind than BadArgument");
        refused = true;
    }
    require(refused == !valid, refused ? "a call in range was refused" : "a call out of range was taken");
    if (refused) {
        require(picture == before, "a refused call drew");
        return;
    }
    // Compared as glasses (portrait (x, y) is glass (249 - y, x)), which costs
    // a copy each rather than a checked read a pixel.
    const std::vector<Ink> after_glass = picture.glass(), before_glass = before.glass();
    const bool portrait = picture.orientation() == Orientation::Portrait;
    for (std::size_t at = 0; at < after_glass.size(); ++at) {
        if (after_glass[at] == before_glass[at]) continue;
        const int gx = static_cast<int>(at % epaper::kGlassWidth), gy = static_cast<int>(at / epaper::kGlassWidth);
        const int x = portrait ? gy : gx, y = portrait ? epaper::kGlassWidth - 1 - gx : gy;
        require(after_glass[at] == ink && box.holds(x, y), "a pixel changed off the shape or not to its ink");
    }

    // The drawing library takes a terminated string, the canvas draws a NUL
    // as a space: the two are held to the text before the first NUL.
    Call same = c;
    same.text = same.text.c_str();
    std::function<void()> reference;
    if (!gui_call(same, w, h, reference)) return;
    Picture alone(picture.orientation());
    Canvas blank(alone);
    run(blank, same, Ink::Black);
    require(alone == gui_reference::draw(picture.orientation(), reference),
            "the canvas and the drawing library differ");
}

void check_window(FuzzedDataProvider& in, Orientation orientation) {
    const epaper::Window window{pick_coordinate(in), pick_coordinate(in), pick_coordinate(in), pick_coordinate(in)};
    const bool landscape = orientation == Orientation::Landscape;
    const Coord w = landscape ? 250 : 122, h = landscape ? 122 : 250;
    const bool inside = window.x >= 0 && window.y >= 0 && window.width >= 1 && window.height >= 1 &&
                        Coord{window.x} + window.width <= w && Coord{window.y} + window.height <= h;
    const std::optional<epaper::detail::Band> band = epaper::detail::window_band(window, orientation);
    require(band.has_value() == inside,
            inside ? "a window on the picture has no band" : "a window off the picture has a band");
    if (!band) return;
    const Coord first = landscape ? window.x : 250 - Coord{window.y} - window.height;
    const Coord last = landscape ? Coord{window.x} + window.width - 1 : 249 - Coord{window.y};
    require(band->first == first && band->last == last && first >= 0 && last <= 249,
            "a band is not its window's gate lines");
}

void check_pixel(FuzzedDataProvider& in, const Picture& picture) {
    const int x = pick_coordinate(in), y = pick_coordinate(in);
    const bool on = within(x, 0, picture.width() - 1) && within(y, 0, picture.height() - 1);
    bool refused = false;
    try {
        (void)picture.at(x, y);
    } catch (const epaper::Error&) {
        refused = true;
    }
    require(refused == !on, "a pixel read is refused when it is on the picture, or taken when off");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const Orientation orientation = in.ConsumeBool() ? Orientation::Portrait : Orientation::Landscape;
    Picture picture(orientation);
    for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: check_window(in, orientation); break;
            case 1: check_pixel(in, picture); break;
            default: {
                const Ink ink =
                    in.ConsumeBool() ? static_cast<Ink>(in.ConsumeIntegralInRange(0, 2)) : pick_enum<Ink>(in, 3);
                check_call(picture, pick_call(in), ink);
                break;
            }
        }
    }
    return 0;
}

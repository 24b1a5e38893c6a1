// Test helpers: the pixels of a frame plane as sorted coordinate lists, and the
// few shapes the expectations are built from.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "epd_gui.h"

namespace gui_test {

inline constexpr int kPanelWidth = 122;
inline constexpr int kPanelHeight = 250;
inline constexpr int kPanelRowBytes = 16;

struct Px {
    int x;
    int y;
    // Row-major, the order in which ink() lists them.
    friend auto operator<=>(const Px& a, const Px& b) { return a.y != b.y ? a.y <=> b.y : a.x <=> b.x; }
    friend bool operator==(const Px&, const Px&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Px& p) { return os << '(' << p.x << ", " << p.y << ')'; }

using Pixels = std::vector<Px>;

// Physical pixels of the 122 x 250 panel whose bit in `plane` is cleared
// (ink), in row-major order. With rotation 0 and no mirror these are also
// the logical pixels.
inline Pixels ink(const std::uint8_t* plane) {
    Pixels out;
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x)
            if ((plane[y * kPanelRowBytes + x / 8] & (0x80 >> (x % 8))) == 0) out.push_back({x, y});
    return out;
}

// Sorted, duplicates dropped, so that expectations can be written as unions.
inline Pixels normalised(Pixels p) {
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return p;
}

// Every pixel of the rectangle with inclusive corners (x0, y0) and (x1, y1).
inline Pixels block(int x0, int y0, int x1, int y1) {
    Pixels out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.push_back({x, y});
    return normalised(out);
}

// The one-pixel frame of that rectangle.
inline Pixels frame(int x0, int y0, int x1, int y1) {
    Pixels out;
    for (const Px& p : block(x0, y0, x1, y1))
        if (p.x == x0 || p.x == x1 || p.y == y0 || p.y == y1) out.push_back(p);
    return out;
}

// Pixels of a 122 x 250 panel within `points`, in row-major order.
inline Pixels on_panel(const Pixels& points) {
    Pixels out;
    for (const Px& p : points)
        if (p.x >= 0 && p.y >= 0 && p.x < kPanelWidth && p.y < kPanelHeight) out.push_back(p);
    return normalised(out);
}

// Where size-1 dots placed at `points` land: one column left, one row up,
// clipped to the panel.
inline Pixels dots(const Pixels& points) {
    Pixels moved;
    for (const Px& p : points) moved.push_back({p.x - 1, p.y - 1});
    return on_panel(moved);
}

// A canvas over the whole panel with the given rotation and mirror mode, both
// planes white.
inline void fresh_canvas(std::uint16_t rotation = 0, std::uint8_t mirror = 0) {
    Image_Init(BWimage, kPanelWidth, kPanelHeight, rotation, 255);
    Gui_SetMirror(mirror);
    Gui_Clear(255);
}

}  // namespace gui_test

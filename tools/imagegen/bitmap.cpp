/*
 * Represents shapes as closures that say whether a point lies inside, and turns them into ink by
 * testing them at pixel centres. The factories capture their arguments by value, so a shape stays
 * usable after the call that made it and can be nested through unite and subtract. All drawing
 * ends in Bitmap::set, which ignores coordinates outside the picture, so shapes and stamped
 * pictures may overhang its edges.
 */
#include "bitmap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace imagegen {

bool Bitmap::empty() const {
    return std::none_of(ink_.begin(), ink_.end(), [](std::uint8_t v) { return v != 0; });
}

Box ink_box(const Bitmap& bitmap) {
    // Starts inside out, so the first inked pixel sets all four sides.
    Box box{bitmap.width(), bitmap.height(), -1, -1};
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            if (!bitmap.ink(x, y)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    // With no ink, right is still -1; the default Box then reports width and height 0 instead of
    // negative sizes.
    return box.right < 0 ? Box{} : box;
}

void stamp(Bitmap& dst, const Bitmap& src, int x, int y) {
    for (int sy = 0; sy < src.height(); ++sy) {
        for (int sx = 0; sx < src.width(); ++sx) {
            if (src.ink(sx, sy)) dst.set(x + sx, y + sy, true);
        }
    }
}

namespace {

// Distance from p to the segment a-b; t receives the nearest point's place along it (0 at a, 1 at b).
double distance_to_segment(Point p, Point a, Point b, double* t_out = nullptr) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // A segment whose ends coincide has no direction; t = 0 avoids dividing by zero and measures
    // the distance to a.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    if (t_out) *t_out = t;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

Shape disc(Point centre, double radius) {
    return [=](Point p) { return std::hypot(p.x - centre.x, p.y - centre.y) <= radius; };
}

Shape ellipse(Point centre, double rx, double ry) {
    return [=](Point p) {
        const double u = (p.x - centre.x) / rx, v = (p.y - centre.y) / ry;
        return u * u + v * v <= 1.0;
    };
}

Shape polygon(std::vector<Point> vertices) {
    return [vertices = std::move(vertices)](Point p) {
        bool inside = false;
        for (std::size_t i = 0, j = vertices.size() - 1; i < vertices.size(); j = i++) {
            const Point a = vertices[i], b = vertices[j];
            // Counts the edges crossed by a ray going right from p; an odd count means inside.
            // Comparing both ends with the same strict test counts a shared vertex once and skips
            // horizontal edges, which would divide by zero. In the square (0,0) to (4,4), p =
            // (1,1) crosses only the edge x = 4, so it is inside.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        return inside;
    };
}

Shape capsule(Point a, Point b, double radius) {
    return [=](Point p) { return distance_to_segment(p, a, b) <= radius; };
}

Shape tapered_stroke(std::vector<Point> path, double r0, double r1) {
    // Half-width at each vertex, by the share of the path's length before it.
    std::vector<double> along(path.size(), 0.0);
    for (std::size_t i = 1; i < path.size(); ++i) {
        along[i] = along[i - 1] + std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    }
    // An empty path or one of coinciding points has no length; dividing by 1 instead leaves each
    // half-width at r0.
    const double total = along.empty() || along.back() <= 0 ? 1.0 : along.back();
    std::vector<double> radius(path.size());
    // With vertices 0, 3 and 10 along the path, r0 = 2 and r1 = 1, the middle one gets 2 - 3/10 =
    // 1.7.
    for (std::size_t i = 0; i < path.size(); ++i) radius[i] = r0 + (r1 - r0) * along[i] / total;
    return [path = std::move(path), radius = std::move(radius)](Point p) {
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            double t = 0;
            const double d = distance_to_segment(p, path[i], path[i + 1], &t);
            if (d <= radius[i] + t * (radius[i + 1] - radius[i])) return true;
        }
        return false;
    };
}

Shape rounded_rect(double left, double top, double right, double bottom, double radius) {
    return [=](Point p) {
        if (p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
        // Nearest point of the rectangle shrunk by radius; only near a corner do both coordinates
        // move. The radius must not exceed half of either side, as std::clamp needs ordered
        // bounds. For a 10 by 10 box with radius 3, (1,1) maps to (3,3), 2.83 away, and is inside.
        const double cx = std::clamp(p.x, left + radius, right - radius);
        const double cy = std::clamp(p.y, top + radius, bottom - radius);
        return std::hypot(p.x - cx, p.y - cy) <= radius;
    };
}

Shape unite(std::initializer_list<Shape> shapes) {
    return [parts = std::vector<Shape>(shapes)](Point p) {
        return std::any_of(parts.begin(), parts.end(), [p](const Shape& s) { return s(p); });
    };
}

Shape subtract(Shape from, Shape cut) {
    return [from = std::move(from), cut = std::move(cut)](Point p) { return from(p) && !cut(p); };
}

std::vector<Point> bezier(Point a, Point b, Point c, int segments) {
    std::vector<Point> points;
    for (int i = 0; i <= segments; ++i) {
        // Needs at least one segment; the result has segments + 1 points, both ends included.
        const double t = static_cast<double>(i) / segments, s = 1.0 - t;
        points.push_back({s * s * a.x + 2 * s * t * b.x + t * t * c.x, s * s * a.y + 2 * s * t * b.y + t * t * c.y});
    }
    return points;
}

void paint(Bitmap& bitmap, const Shape& shape, bool ink) {
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            if (shape({x + 0.5, y + 0.5})) bitmap.set(x, y, ink);
        }
    }
}

void outline(Bitmap& bitmap, const Shape& shape) {
    const auto inside = [&](int x, int y) { return shape({x + 0.5, y + 0.5}); };
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // Neighbours are tested against the shape, not the bitmap, so a shape running off the
            // picture gets no line along the picture's edge.
            if (inside(x, y) && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1))) {
                bitmap.set(x, y, true);
            }
        }
    }
}

}  // namespace imagegen

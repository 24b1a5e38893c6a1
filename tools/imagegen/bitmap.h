// One-bit pictures and the plane geometry they are drawn with.
//
// A Bitmap is a picture of width columns by height lines, column 0 at the
// left and line 0 at the top. Shapes are point sets in the same plane
// (x to the right, y down, in pixels); painting a shape inks (or clears)
// every pixel whose centre lies in it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace imagegen {

class Bitmap {
  public:
    Bitmap() = default;
    Bitmap(int width, int height) : width_(width), height_(height), ink_(static_cast<std::size_t>(width * height)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Outside the picture there is no ink.
    bool ink(int x, int y) const { return contains(x, y) && ink_[index(x, y)]; }
    void set(int x, int y, bool ink) {
        if (contains(x, y)) ink_[index(x, y)] = ink;
    }
    bool empty() const;
    bool operator==(const Bitmap&) const = default;

  private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> ink_;
};

// Inclusive bounds of the inked pixels; empty() when there are none.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left || bottom < top; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Box ink_box(const Bitmap& bitmap);

// Copies the ink of src onto dst with src's (0, 0) at (x, y); white stays.
void stamp(Bitmap& dst, const Bitmap& src, int x, int y);

struct Point {
    double x, y;
};

using Shape = std::function<bool(Point)>;

Shape disc(Point centre, double radius);
Shape ellipse(Point centre, double rx, double ry);
// A polygon of any winding, filled by the even-odd rule.
Shape polygon(std::vector<Point> vertices);
// The points within distance radius of the segment a-b: a stroke with round ends.
Shape capsule(Point a, Point b, double radius);
// A stroke along a polyline whose half-width runs linearly from r0 to r1.
Shape tapered_stroke(std::vector<Point> path, double r0, double r1);
Shape rounded_rect(double left, double top, double right, double bottom, double radius);
Shape unite(std::initializer_list<Shape> shapes);
Shape subtract(Shape from, Shape cut);
// Points of a quadratic Bezier curve from a to c with control point b.
std::vector<Point> bezier(Point a, Point b, Point c, int segments);

// Inks (ink true) or whitens every pixel whose centre lies in the shape.
void paint(Bitmap& bitmap, const Shape& shape, bool ink = true);
// Inks the one-pixel outline of the shape: pixels inside it with a 4-neighbour outside.
void outline(Bitmap& bitmap, const Shape& shape);

}  // namespace imagegen

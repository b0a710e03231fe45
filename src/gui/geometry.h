// Geometry in window pixels: points, sizes, bounds, edges and corners. Window
// coordinates have their origin at the top-left corner of the client area.
#pragma once

#include <algorithm>
#include <cmath>

namespace gui {

// A position in pixels.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  float distance_to(Point o) const { return std::hypot(x - o.x, y - o.y); }
};

// A width and a height in pixels.
struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// An axis-aligned rectangle: origin (top-left) and size.
struct Bounds {
  Point origin;
  Size size;
  friend bool operator==(const Bounds&, const Bounds&) = default;

  static Bounds from_corners(Point a, Point b) { return {a, {b.x - a.x, b.y - a.y}}; }
  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
  bool empty() const { return size.width <= 0 || size.height <= 0; }
  // Edges included on the left and top, excluded on the right and bottom.
  bool contains(Point p) const {
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
  Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
  Bounds offset(Point d) const { return {origin + d, size}; }
  Bounds inset(float d) const {
    return {{origin.x + d, origin.y + d}, {size.width - 2 * d, size.height - 2 * d}};
  }
};

// Four values, one per side.
template <class T>
struct Edges {
  T top{}, right{}, bottom{}, left{};
  static Edges all(T v) { return {v, v, v, v}; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

// Four values, one per corner.
template <class T>
struct Corners {
  T top_left{}, top_right{}, bottom_right{}, bottom_left{};
  static Corners all(T v) { return {v, v, v, v}; }
  friend bool operator==(const Corners&, const Corners&) = default;
};

}  // namespace gui

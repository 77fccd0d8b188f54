#pragma once
// Points, sizes and rectangles in real numbers, as window frames (in points) and rectangles of a
// captured frame (in pixels) are measured. The origin is the top-left corner and y grows downwards.

#include <algorithm>

namespace mirl {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

/// A rectangle by its top-left corner and its size. A negative size is not normalised here.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }

    /// True when `p` lies inside; the left and top edges belong to the rectangle, the right and bottom
    /// edges do not.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    /// The overlap of the two; an empty rectangle when they do not overlap.
    Rect intersection(const Rect& other) const {
        double left = std::max(minX(), other.minX());
        double top = std::max(minY(), other.minY());
        double right = std::min(maxX(), other.maxX());
        double bottom = std::min(maxY(), other.maxY());
        if (right <= left || bottom <= top) return {};
        return {left, top, right - left, bottom - top};
    }
    /// True when the two share an area (edges alone do not count).
    bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

    /// The smallest rectangle that holds both.
    Rect united(const Rect& other) const {
        double left = std::min(minX(), other.minX());
        double top = std::min(minY(), other.minY());
        return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
    }
};

}  // namespace mirl

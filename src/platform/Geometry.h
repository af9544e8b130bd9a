#pragma once

// Points and rectangles in the program's global screen coordinates: points, origin at the
// bottom-left corner of the primary screen, y growing upward.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    // The left and bottom edges belong to the rectangle, as for a pointer in unflipped
    // coordinates: minX ≤ x < maxX and minY < y ≤ maxY.
    bool containsPointer(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y > minY() && p.y <= maxY();
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

#pragma once

#include <vector>

// Where the mouse pointer is, in global screen points: origin at the bottom-left corner of the
// primary screen, y growing upward.
namespace Pointer {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A screen as RandR lists it: a monitor, or, before RandR 1.5, an output that shows on a CRTC.
struct RandrScreen {
    int width = 0;
    int height = 0;
    // Marked primary, or showing the primary output.
    bool primary = false;
};

// The pointer now; (0, 0) when there is no display to ask.
Point location();

// A position in X11 root-window coordinates (origin top-left, y down) in global screen points,
// given the primary screen's height.
Point fromRoot(Point root, double primaryHeight);

// The primary screen's height as Qt's xcb plugin picks the primary screen, from the screens in
// the server's order: the last one marked primary, else the first. A screen without a size, or
// no screen at all, stands for the whole root window.
double primaryHeight(const std::vector<RandrScreen>& screens, double rootHeight);

} // namespace Pointer

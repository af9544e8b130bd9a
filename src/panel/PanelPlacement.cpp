#include "panel/PanelPlacement.h"

#include <algorithm>
#include <limits>

namespace {

// Added to the Dock's icon size, and again when it magnifies; the gap between the Dock side of
// the usable area and the panel; the margin from the usable area's edges.
constexpr double kDockPadding = 22;
constexpr double kMagnificationPadding = 26;
constexpr double kGap = 12;
constexpr double kMargin = 8;

enum class Side { Bottom, Left, Right, Top };

Side sideOf(const QString& orientation) {
    if (orientation == QLatin1String("left"))
        return Side::Left;
    if (orientation == QLatin1String("right"))
        return Side::Right;
    if (orientation == QLatin1String("top"))
        return Side::Top;
    return Side::Bottom;
}

// The screen edge nearest to the point; the bottom wins a tie, as the most common dock's edge.
Side nearestSide(const Rect& screen, Point point) {
    const std::pair<double, Side> distances[] = {
        {point.y - screen.minY(), Side::Bottom},
        {point.x - screen.minX(), Side::Left},
        {screen.maxX() - point.x, Side::Right},
        {screen.maxY() - point.y, Side::Top},
    };
    return std::min_element(std::begin(distances), std::end(distances),
                            [](const auto& a, const auto& b) { return a.first < b.first; })
        ->second;
}

// The screen whose frame holds the anchor, else the main one, else the first; `screens` is not
// empty.
const Screens::Screen& screenFor(Point anchor, const QList<Screens::Screen>& screens,
                                 int mainScreen) {
    const auto found = std::find_if(screens.begin(), screens.end(), [&](const auto& screen) {
        return screen.frame.containsPointer(anchor);
    });
    return found != screens.end()
               ? *found
               : screens[mainScreen >= 0 && mainScreen < screens.size() ? mainScreen : 0];
}

int mainIndex(const QList<Screens::Screen>& screens) {
    const auto main = Screens::main();
    return main ? static_cast<int>(screens.indexOf(*main)) : -1;
}

} // namespace

namespace PanelPlacement {

Rect frame(Size size, Point anchor, const DockGeometry& dock) {
    const QList<Screens::Screen> screens = Screens::all();
    return frame(size, anchor, screens, mainIndex(screens), dock);
}

double maxHeight(Point anchor) {
    const QList<Screens::Screen> screens = Screens::all();
    return maxHeight(anchor, screens, mainIndex(screens));
}

double maxHeight(Point anchor, const QList<Screens::Screen>& screens, int mainScreen) {
    // Without a screen nothing bounds the panel.
    if (screens.isEmpty())
        return std::numeric_limits<double>::infinity();
    return std::max(0.0, screenFor(anchor, screens, mainScreen).visibleFrame.height - 2 * kMargin);
}

Rect frame(Size size, Point anchor, const QList<Screens::Screen>& screens, int mainScreen,
           const DockGeometry& dock) {
    if (screens.isEmpty())
        return {anchor.x, anchor.y, size.width, size.height};
    const Screens::Screen& screen = screenFor(anchor, screens, mainScreen);
    const Rect& F = screen.frame;
    const Rect& V = screen.visibleFrame;
    const double W = size.width;
    const double H = size.height;

    const double large = dock.magnification ? dock.largeSize : 0;
    const double reach = std::max(dock.tileSize, large) + kDockPadding +
                         (dock.magnification ? kMagnificationPadding : 0);
    const bool clearOfDock = dock.autohide || dock.magnification;
    const Side side =
        dock.orientation.isEmpty() ? nearestSide(F, anchor) : sideOf(dock.orientation);
    // How far from the screen edge the dock reaches: its window when it has one (as far as the
    // window reaches once it rests on the edge: a hidden one waits off screen), else its
    // settings when it hides or magnifies, else nothing beyond the visible frame. Without an edge
    // from the dock, the icon under the pointer.
    const Rect window = dock.window.value_or(Rect{});
    const auto past = [&](double screenEdge, double pointer, double windowEdge, double thickness,
                          double direction) {
        if (dock.orientation.isEmpty())
            return pointer + direction * dock.tileSize / 2;
        if (dock.window)
            return direction > 0 ? std::max(windowEdge, screenEdge + thickness)
                                 : std::min(windowEdge, screenEdge - thickness);
        return clearOfDock ? screenEdge + direction * reach : screenEdge;
    };

    double x = 0;
    double y = 0;
    switch (side) {
    case Side::Left: {
        const double edge =
            std::max(V.minX(), past(F.minX(), anchor.x, window.maxX(), window.width, 1));
        x = edge + kGap;
        y = anchor.y - H / 2;
        break;
    }
    case Side::Right: {
        const double edge =
            std::min(V.maxX(), past(F.maxX(), anchor.x, window.minX(), window.width, -1));
        x = edge - kGap - W;
        y = anchor.y - H / 2;
        break;
    }
    case Side::Top: {
        const double edge =
            std::min(V.maxY(), past(F.maxY(), anchor.y, window.minY(), window.height, -1));
        x = anchor.x - W / 2;
        y = edge - kGap - H;
        break;
    }
    case Side::Bottom: {
        const double edge =
            std::max(V.minY(), past(F.minY(), anchor.y, window.maxY(), window.height, 1));
        x = anchor.x - W / 2;
        y = edge + kGap;
        break;
    }
    }
    // Lower bounds first, then upper ones, so a panel wider than the screen sticks to the right.
    x = std::min(std::max(x, V.minX() + kMargin), V.maxX() - W - kMargin);
    y = std::min(std::max(y, F.minY() + kMargin), V.maxY() - H - kMargin);
    return {x, y, W, H};
}

} // namespace PanelPlacement

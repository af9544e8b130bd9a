#include "panel/PanelPlacement.h"

#include "dock/DockPrefs.h"

#include <algorithm>

namespace {

// Added to the Dock's icon size, and again when it magnifies; the gap between the Dock side of
// the usable area and the panel; the margin from the usable area's edges.
constexpr double kDockPadding = 22;
constexpr double kMagnificationPadding = 26;
constexpr double kGap = 12;
constexpr double kMargin = 8;

} // namespace

namespace PanelPlacement {

Rect frame(Size size, Point anchor) {
    const QList<Screens::Screen> screens = Screens::all();
    const auto main = Screens::main();
    const int mainIndex = main ? static_cast<int>(screens.indexOf(*main)) : -1;
    const DockGeometry dock{DockPrefs::tileSize(), DockPrefs::magnification(),
                            DockPrefs::largeSize(), DockPrefs::autohide(),
                            DockPrefs::orientation()};
    return frame(size, anchor, screens, mainIndex, dock);
}

Rect frame(Size size, Point anchor, const QList<Screens::Screen>& screens, int mainScreen,
           const DockGeometry& dock) {
    if (screens.isEmpty())
        return {anchor.x, anchor.y, size.width, size.height};
    const auto found = std::find_if(screens.begin(), screens.end(), [&](const auto& screen) {
        return screen.frame.containsPointer(anchor);
    });
    const Screens::Screen& screen =
        found != screens.end()
            ? *found
            : screens[mainScreen >= 0 && mainScreen < screens.size() ? mainScreen : 0];
    const Rect& F = screen.frame;
    const Rect& V = screen.visibleFrame;
    const double W = size.width;
    const double H = size.height;

    const double large = dock.magnification ? dock.largeSize : 0;
    const double reach = std::max(dock.tileSize, large) + kDockPadding +
                         (dock.magnification ? kMagnificationPadding : 0);
    const bool clearOfDock = dock.autohide || dock.magnification;

    double x = 0;
    double y = 0;
    if (dock.orientation == QLatin1String("left")) {
        const double edge = clearOfDock ? std::max(V.minX(), F.minX() + reach) : V.minX();
        x = edge + kGap;
        y = anchor.y - H / 2;
    } else if (dock.orientation == QLatin1String("right")) {
        const double edge = clearOfDock ? std::min(V.maxX(), F.maxX() - reach) : V.maxX();
        x = edge - kGap - W;
        y = anchor.y - H / 2;
    } else {
        const double edge = clearOfDock ? std::max(V.minY(), F.minY() + reach) : V.minY();
        x = anchor.x - W / 2;
        y = edge + kGap;
    }
    // Lower bounds first, then upper ones, so a panel wider than the screen sticks to the right.
    x = std::min(std::max(x, V.minX() + kMargin), V.maxX() - W - kMargin);
    y = std::min(std::max(y, F.minY() + kMargin), V.maxY() - H - kMargin);
    return {x, y, W, H};
}

} // namespace PanelPlacement

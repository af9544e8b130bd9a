#pragma once

#include "platform/Geometry.h"

#include <QList>
#include <QString>

#include <optional>

// The docks' windows on screen: the mapped top-level windows the window system knows as docks
// (_NET_WM_WINDOW_TYPE_DOCK). Empty without an X display (Wayland, offscreen).
namespace DockWindows {

struct Window {
    // The frame in global points.
    Rect frame;
    // _NET_WM_PID; 0 when the window does not say.
    qint64 pid = 0;
    // WM_CLASS: the instance name and the class name.
    QString instance;
    QString windowClass;

    friend bool operator==(const Window&, const Window&) = default;
};

QList<Window> all();

// The largest dock window whose WM_CLASS instance or class is `name` (case ignored).
std::optional<Window> largestOf(const QString& name);

// A point in X root-window pixels in global points.
Point fromRoot(double x, double y);

} // namespace DockWindows

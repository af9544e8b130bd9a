#pragma once

#include "platform/Geometry.h"
#include "platform/Screens.h"

#include <QList>
#include <QString>

// Where the floating panel goes: beside the Dock icon at the anchor, on the side away from the
// Dock, clear of a hiding or magnifying Dock, inside the usable part of the anchor's screen.
namespace PanelPlacement {

// The Dock's settings that matter for placement.
struct DockGeometry {
    double tileSize = 48;
    bool magnification = false;
    double largeSize = 128;
    bool autohide = false;
    QString orientation = QStringLiteral("bottom");
};

// Reads the screens and the Dock's settings afresh on every call.
Rect frame(Size size, Point anchor);

// The computation itself; `mainScreen` indexes `screens` (or is -1 when there is none).
Rect frame(Size size, Point anchor, const QList<Screens::Screen>& screens, int mainScreen,
           const DockGeometry& dock);

} // namespace PanelPlacement

#pragma once

#include "dock/DockGeometry.h"
#include "platform/Geometry.h"
#include "platform/Screens.h"

#include <QList>
#include <QString>

// Where the floating panel goes: beside the dock icon at the anchor, on the screen side of the
// dock (of its window, when the dock has one), clear of a hiding or magnifying dock, inside the
// usable part of the anchor's screen. A dock that names no edge: beside the pointer, on the side
// away from the nearest screen edge.
namespace PanelPlacement {

using DockGeometry = ::DockGeometry;

// Reads the screens afresh on every call.
Rect frame(Size size, Point anchor, const DockGeometry& dock);

// The tallest panel that fits on the screen the panel goes to for that anchor: its visible frame
// less the margins kept from its edges. Reads the screens afresh on every call.
double maxHeight(Point anchor);
double maxHeight(Point anchor, const QList<Screens::Screen>& screens, int mainScreen);

// The computation itself; `mainScreen` indexes `screens` (or is -1 when there is none).
Rect frame(Size size, Point anchor, const QList<Screens::Screen>& screens, int mainScreen,
           const DockGeometry& dock);

} // namespace PanelPlacement

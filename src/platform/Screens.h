#pragma once

#include "platform/Geometry.h"

#include <QList>
#include <QRect>

#include <functional>
#include <optional>

class QObject;

// The screens, their usable parts and the pointer, in the program's coordinates. Qt's top-left,
// y-down coordinates are converted here and nowhere else, always with the primary screen's
// height (not the whole desktop's: a taller second monitor makes the two differ).
namespace Screens {

struct Screen {
    Rect frame;
    // The frame less what panels and docks reserve.
    Rect visibleFrame;
    friend bool operator==(const Screen&, const Screen&) = default;
};

// In the window system's order.
QList<Screen> all();
// The screen of the menu bar (the primary screen), or nothing without any screen.
std::optional<Screen> main();

Point pointer();

// Calls `changed` on the main thread whenever a screen comes or goes, or a screen's frame or
// usable part changes (a dock that reserves or gives back its strip, for instance when it is
// restarted), for as long as `context` lives.
void onChange(QObject* context, const std::function<void()>& changed);

// Where panels opened without a Dock icon are anchored: the middle of the main screen's bottom
// edge, one point up. The origin when there is no screen.
Point bottomCentre();

// Conversions between Qt's device-independent pixels and the program's points.
Rect fromQt(const QRectF& rect);
QRectF toQt(const Rect& rect);
Point fromQt(const QPointF& point);

} // namespace Screens

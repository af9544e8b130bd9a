#pragma once

#include <QPointF>

// Where the mouse pointer is, in global screen points: origin at the bottom-left corner of the
// primary screen, y growing upward.
namespace Pointer {

// The pointer now; (0, 0) when there is no display to ask.
QPointF location();

// A position in X11 root-window coordinates (origin top-left, y down) in global screen points,
// given the primary screen's height.
QPointF fromRoot(QPointF root, double primaryHeight);

} // namespace Pointer

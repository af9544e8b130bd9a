// The pointer through Xlib: XQueryPointer on the default display's root window.
#include "Pointer.h"

#include <X11/Xlib.h>

namespace Pointer {

QPointF fromRoot(QPointF root, double primaryHeight) {
    return {root.x(), primaryHeight - root.y()};
}

QPointF location() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {0, 0};
    const int screen = DefaultScreen(display);
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    QPointF point(0, 0);
    // The root window's height stands for the primary screen's: the launcher avoids RandR to
    // stay small, and on a single-screen setup they agree.
    if (XQueryPointer(display, RootWindow(display, screen), &rootReturn, &child, &rootX, &rootY,
                      &windowX, &windowY, &mask))
        point = fromRoot(QPointF(rootX, rootY), DisplayHeight(display, screen));
    XCloseDisplay(display);
    return point;
}

} // namespace Pointer

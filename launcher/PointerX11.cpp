// The pointer from the X server: a QueryPointer request on the default display's root window.
// Sent through xcb, which Xlib itself runs on: a connection costs two round trips to the server
// instead of the half dozen XOpenDisplay makes, which matters when the server is slow to answer.
#include "Pointer.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace Pointer {

QPointF fromRoot(QPointF root, double primaryHeight) {
    return {root.x(), primaryHeight - root.y()};
}

QPointF location() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    QPointF point(0, 0);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return point;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0) {
        const xcb_screen_t* screen = screens.data;
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, screen->root), nullptr);
        // The root window's height stands for the primary screen's: the launcher avoids RandR
        // to stay small, and on a single-screen setup they agree.
        if (reply && reply->same_screen)
            point = fromRoot(QPointF(reply->root_x, reply->root_y), screen->height_in_pixels);
        std::free(reply);
    }
    xcb_disconnect(connection);
    return point;
}

} // namespace Pointer

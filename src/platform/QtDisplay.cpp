/*
 * Asks the running Qt application for its native X11 interface, giving null when there is none.
 */
#include "platform/QtDisplay.h"

#include <QGuiApplication>

namespace QtDisplay {

xcb_connection_t* connection() {
#if QT_CONFIG(xcb)
    if (qGuiApp)
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            return x11->connection();
#endif
    return nullptr;
}

} // namespace QtDisplay

#pragma once

#include <xcb/xcb.h>

// The X display of this program's windows, as Qt's own connection reaches it.
namespace QtDisplay {

// Qt's connection; nothing without an X display (Wayland, offscreen, no GUI application).
xcb_connection_t* connection();

} // namespace QtDisplay

/*
 * Talks to the X server through the connection Qt already holds, which the constructor borrows
 * along with the first screen's root window. When there is none, `connection` stays null and the
 * public methods do nothing. The setters replace properties and flush; the queries wait for a
 * reply and free it. Only the work area is undone later: publishing sets `published`, and
 * withdrawing, at the latest in the destructor, acts on it.
 */
#include "X11DockHints.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The first 32-bit value of a property of that type, when it has one.
std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                 xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    std::optional<uint32_t> value;
    // A missing property has format 0, and one of another type comes back without its value, so
    // both the format and the length are tested before reading.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

} // namespace

X11DockHints::X11DockHints() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    // The connection stays Qt's and is not closed here, so this object must be destroyed while the
    // application still exists.
    connection = x11->connection();
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

X11DockHints::~X11DockHints() {
    withdrawWorkArea();
}

// Waits for the server's answer on each call and creates the atom when the name is new to the
// server. Callers test `connection` first.
uint32_t X11DockHints::atom(const char* name) const {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t found = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

bool X11DockHints::windowManagerRunning() const {
    if (!connection)
        return false;
    // The check window must name itself, or it is left over from a window manager that ended.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto window = cardinal(connection, root, check, XCB_ATOM_WINDOW);
    // If the root names window 0x400001, that window's own property must hold 0x400001 too. A
    // window that is gone yields nothing, which equals no id.
    return window && *window != XCB_NONE &&
           cardinal(connection, *window, check, XCB_ATOM_WINDOW) == window;
}

QSize X11DockHints::rootSize() const {
    if (!connection)
        return {};
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr);
    QSize size;
    if (geometry)
        size = QSize(geometry->width, geometry->height);
    std::free(geometry);
    return size;
}

void X11DockHints::markAsDock(WId window) {
    if (!connection)
        return;
    const xcb_window_t id = xcb_window_t(window);
    const uint32_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock);
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    // The last change has no reply to wait for, so without a flush it could stay in xcb's buffer.
    xcb_flush(connection);
}

void X11DockHints::reserve(WId window, Side side, int thickness, int start, int end) {
    if (!connection)
        return;
    // left, right, top, bottom, then the first and last pixel each of them covers.
    uint32_t partial[12] = {};
    // For Bottom with thickness 70 over 0 to 1919, entry 3 is 70, entry 10 is 0 and entry 11 is
    // 1919; the other nine stay 0.
    switch (side) {
    case Side::Left:
        partial[0] = uint32_t(thickness);
        partial[4] = uint32_t(start);
        partial[5] = uint32_t(end);
        break;
    case Side::Right:
        partial[1] = uint32_t(thickness);
        partial[6] = uint32_t(start);
        partial[7] = uint32_t(end);
        break;
    case Side::Bottom:
        partial[3] = uint32_t(thickness);
        partial[10] = uint32_t(start);
        partial[11] = uint32_t(end);
        break;
    }
    const xcb_window_t id = xcb_window_t(window);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, partial);
    // The older property holds just the four widths, which are the first four entries of the same
    // array.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, partial);
    xcb_flush(connection);
}

void X11DockHints::setText(WId window, const char* property, const QByteArray& utf8) {
    if (!connection)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom(property),
                        atom("UTF8_STRING"), 8, uint32_t(utf8.size()), utf8.constData());
    xcb_flush(connection);
}

void X11DockHints::publishWorkArea(const QRect& area) {
    if (!connection)
        return;
    const uint32_t values[4] = {uint32_t(area.x()), uint32_t(area.y()), uint32_t(area.width()),
                                uint32_t(area.height())};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom("_NET_WORKAREA"),
                        XCB_ATOM_CARDINAL, 32, 4, values);
    xcb_flush(connection);
    published = true;
}

void X11DockHints::withdrawWorkArea() {
    if (!connection || !published)
        return;
    // Cleared before the check, so a second call, such as the destructor's after an explicit one,
    // does nothing even when the property was left to a window manager.
    published = false;
    // A window manager that started since owns the work area now.
    if (windowManagerRunning())
        return;
    xcb_delete_property(connection, root, atom("_NET_WORKAREA"));
    xcb_flush(connection);
}

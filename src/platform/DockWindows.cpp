/*
 * Finds dock windows by asking the X server directly, over the connection that Qt already holds.
 * Candidate windows are gathered from the root, filtered by window type and map state, and then
 * measured in root pixels. Those pixels pass through Qt's screen layout into global points. A
 * window may vanish between two requests, so a missing reply means skipping that window or leaving
 * a field at its default.
 */
#include "platform/DockWindows.h"

#include "platform/QtDisplay.h"
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies made with malloc, so they must go back through free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// The 0 asks the server to create the name if it is unknown, so XCB_ATOM_NONE comes back only when
// the request itself fails.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The length counts 32-bit units, not bytes: 256 allows up to 1024 bytes. The result is null when
// the request fails, for example because the window has gone.
Reply<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t name, xcb_atom_t type, uint32_t length) {
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, length), nullptr));
}

// Reads only format 32 data, four bytes a value: a 12-byte reply gives three values. A null reply
// or another format gives an empty list, so callers need no check of their own.
QList<uint32_t> cardinals(const xcb_get_property_reply_t* reply) {
    QList<uint32_t> values;
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

// Top-level windows: the window manager's clients, and the root's children with the clients
// a reparenting window manager put in frames.
QList<xcb_window_t> candidates(xcb_connection_t* connection, xcb_window_t root) {
    // The client list comes first and the root's children after it. A client that is also a direct
    // child of the root is listed once, at its first place.
    QList<xcb_window_t> windows;
    QSet<xcb_window_t> seen;
    const auto add = [&](xcb_window_t window) {
        if (!seen.contains(window)) {
            seen.insert(window);
            windows.append(window);
        }
    };
    const auto clients =
        property(connection, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 65536);
    for (const uint32_t window : cardinals(clients.get()))
        add(window);
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    // Without the tree, the window manager's clients are still a usable answer.
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i)
        add(children[i]);
    return windows;
}

// Qt keeps a screen's top-left corner in device pixels and divides only its size by the ratio, so
// the offset inside the screen is what gets scaled. With a screen at (1920, 0) and ratio 2, pixel
// (2120, 100) becomes (2020, 50). A pixel on no screen is divided by the primary screen's ratio.
QPointF fromDevicePixels(QPointF pixel) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        const QRectF native(QPointF(geometry.topLeft()), QSizeF(geometry.size()) * ratio);
        if (native.contains(pixel))
            return QPointF(geometry.topLeft()) + (pixel - QPointF(geometry.topLeft())) / ratio;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return pixel / (primary ? primary->devicePixelRatio() : 1.0);
}

} // namespace

namespace DockWindows {

Point fromRoot(double x, double y) {
    return Screens::fromQt(fromDevicePixels(QPointF(x, y)));
}

QList<Window> all() {
    QList<Window> docks;
    xcb_connection_t* connection = QtDisplay::connection();
    if (!connection)
        return docks;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t pid = atom(connection, "_NET_WM_PID");
    for (const xcb_window_t window : candidates(connection, root)) {
        const auto types = property(connection, window, type, XCB_ATOM_ATOM, 32);
        // The property may list several types, so the dock type counts at any position.
        if (!cardinals(types.get()).contains(dock))
            continue;
        const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        // A window's own geometry is relative to its parent, which may be a window manager's
        // frame. Translating its (0, 0) gives the position on the root instead.
        const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
        if (!geometry || !origin)
            continue;
        Window found;
        const Point topLeft = fromRoot(origin->dst_x, origin->dst_y);
        const Point bottomRight =
            fromRoot(origin->dst_x + geometry->width, origin->dst_y + geometry->height);
        // Global points grow upwards, so the frame starts at the bottom edge: corners (0, 80) and
        // (1920, 0) give x 0, y 0, width 1920, height 80.
        found.frame = {topLeft.x, bottomRight.y, bottomRight.x - topLeft.x,
                       topLeft.y - bottomRight.y};
        const auto pids = property(connection, window, pid, XCB_ATOM_CARDINAL, 1);
        if (const QList<uint32_t> values = cardinals(pids.get()); !values.isEmpty())
            found.pid = values.first();
        const auto wmClass = property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
        if (wmClass && wmClass->format == 8) {
            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                                   xcb_get_property_value_length(wmClass.get()));
            // WM_CLASS holds two strings, each ended by a zero byte: "dock\0Dock\0" splits into
            // "dock", "Dock" and an empty rest. value() gives an empty string for a missing part.
            const QList<QByteArray> parts = bytes.split('\0');
            found.instance = QString::fromUtf8(parts.value(0));
            found.windowClass = QString::fromUtf8(parts.value(1));
        }
        docks.append(found);
    }
    return docks;
}

std::optional<Window> largestOf(const QString& name) {
    std::optional<Window> largest;
    for (const Window& window : all()) {
        if (window.instance.compare(name, Qt::CaseInsensitive) != 0 &&
            window.windowClass.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The strict comparison keeps the earlier window when two have the same area.
        if (!largest ||
            window.frame.width * window.frame.height > largest->frame.width * largest->frame.height)
            largest = window;
    }
    return largest;
}

} // namespace DockWindows

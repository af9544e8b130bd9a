/*
 * Answers questions about an X server's windows by walking its window tree with blocking xcb
 * requests. The constructor opens one connection and keeps the root window and the process id
 * atom, which the other methods share through Connection; connected() tells whether they can be
 * used. The tree belongs to other programs and can change between two requests, so a null reply is
 * read as "not there" and the search goes on. The waiting methods repeat such a look with short
 * sleeps: they look first and check the time afterwards, so even a timeout of 0 gets one look.
 */
#include "e2e/XWindows.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// The helpers below free each xcb reply themselves and hand out plain values, so callers have
// nothing to release.
struct XWindows::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;

    // Asks for the atom only if it already exists (the 1 in the request), so looking does not
    // create the name. The result is XCB_ATOM_NONE while no client has named it, and also when the
    // request fails.
    xcb_atom_t atom(const QByteArray& name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            xcb, xcb_intern_atom(xcb, 1, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
    // The whole value of a property of any type; nothing when the window does not have it.
    std::optional<QByteArray> property(xcb_window_t window, xcb_atom_t name) const {
        // The length is counted in 4-byte units, so 1 << 20 reads up to 4 MiB in one request.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            xcb, xcb_get_property(xcb, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        std::optional<QByteArray> value;
        // The server reports type none for a property the window lacks. A property that exists but
        // is empty has a type, so it gives an empty array rather than nullopt.
        if (reply && reply->type != XCB_ATOM_NONE)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }
    // Mapped, and so are all its ancestors.
    bool viewable(xcb_window_t window) const {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr);
        // A mapped window under an unmapped ancestor has the state "unviewable", so this one
        // comparison covers the whole chain of parents.
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }
    // The direct children only; callers walk deeper themselves. A window destroyed in the meantime
    // gives an empty list, which simply ends that branch of a walk.
    QList<xcb_window_t> children(xcb_window_t parent) const {
        QList<xcb_window_t> list;
        if (xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(xcb, xcb_query_tree(xcb, parent), nullptr)) {
            const xcb_window_t* windows = xcb_query_tree_children(tree);
            for (int index = 0; index < xcb_query_tree_children_length(tree); ++index)
                list.append(windows[index]);
            std::free(tree);
        }
        return list;
    }
};

XWindows::XWindows(const QString& display) : connection(new Connection) {
    int screenNumber = 0;
    connection->xcb = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. Leaving
    // here keeps pidAtom at 0, and connected() stays false.
    if (xcb_connection_has_error(connection->xcb))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    connection->root = screens.data->root;
    const char name[] = "_NET_WM_PID";
    // Unlike atom(), this creates the name when it is missing (the 0 in the request). The atom is
    // therefore valid even if no program has set a process id yet, and windows that appear later
    // are matched by it.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection->xcb, xcb_intern_atom(connection->xcb, 0, std::strlen(name), name), nullptr);
    if (atom)
        connection->pidAtom = atom->atom;
    std::free(atom);
}

XWindows::~XWindows() {
    // A connection that failed must be disconnected too, since that also frees its memory.
    if (connection->xcb)
        xcb_disconnect(connection->xcb);
    delete connection;
}

bool XWindows::connected() const {
    // The error state is read anew on each call, so a server that goes away later turns this false
    // as well.
    return connection->xcb && !xcb_connection_has_error(connection->xcb) && connection->pidAtom;
}

QList<QRect> XWindows::mappedWindowsOf(qint64 pid) const {
    return mappedWindows(pid, {});
}

std::optional<QRect> XWindows::dockWindowOf(qint64 pid) const {
    const QList<QRect> docks = mappedWindows(pid, QByteArrayLiteral("_NET_WM_WINDOW_TYPE_DOCK"));
    // With two docks there is no telling which one is meant, so that gives nullopt just like none.
    return docks.size() == 1 ? std::optional(docks.first()) : std::nullopt;
}

QList<QRect> XWindows::mappedWindows(qint64 pid, const QByteArray& type) const {
    QList<QRect> found;
    if (!connected())
        return found;
    xcb_connection_t* c = connection->xcb;
    const xcb_atom_t typeAtom = connection->atom(QByteArrayLiteral("_NET_WM_WINDOW_TYPE"));
    // A type no client has named yet gives XCB_ATOM_NONE, which matches no window's listed types,
    // so the result is then empty.
    const xcb_atom_t wanted = type.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : connection->atom(type);
    // The top-level windows of programs: children of the root, or under a window manager the
    // windows inside its frames (which carry no process id of their own). A program's window
    // is not searched further, so a window embedded in another program's is not its top level.
    QList<xcb_window_t> pending = connection->children(connection->root);
    while (!pending.isEmpty()) {
        const xcb_window_t window = pending.takeFirst();
        const std::optional<QByteArray> owner = connection->property(window, connection->pidAtom);
        if (!owner) {
            pending += connection->children(window);
            continue;
        }
        // Format-32 property values arrive in this machine's byte order, so the four bytes can be
        // read directly as the id. A window of another process, or one not shown, ends its branch
        // here: its children are not queued.
        if (owner->size() != 4 || *reinterpret_cast<const uint32_t*>(owner->constData()) != pid ||
            !connection->viewable(window))
            continue;
        if (!type.isEmpty()) {
            const QByteArray types = connection->property(window, typeAtom).value_or(QByteArray());
            bool typed = false;
            // A window may list several types, four bytes for each atom: 8 bytes are compared at
            // offsets 0 and 4, and a match at either is enough.
            for (qsizetype at = 0; at + 4 <= types.size(); at += 4)
                typed =
                    typed || *reinterpret_cast<const uint32_t*>(types.constData() + at) == wanted;
            if (!typed)
                continue;
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        // The geometry's own position is relative to the parent, which may be a frame. Translating
        // the window's point 0,0 to the root gives the place on the screen.
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, connection->root, 0, 0), nullptr);
        // Either reply is null when the window was destroyed since it was queued; it is then left
        // out.
        if (geometry && origin)
            found.append(QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height));
        std::free(origin);
        std::free(geometry);
    }
    return found;
}

bool XWindows::waitForEmbeddedWindowOf(qint64 pid, int timeoutMs) const {
    if (!connected())
        return false;
    xcb_connection_t* c = connection->xcb;
    const xcb_atom_t pidAtom = connection->pidAtom;
    const auto children = [this](xcb_window_t parent) { return connection->children(parent); };
    const auto shownWindowOf = [c, pidAtom, pid](xcb_window_t window) {
        // Asks for a single CARDINAL. A property of another type comes back with no value, so the
        // length check rejects it.
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = property && xcb_get_property_value_length(property) == 4 &&
                          *static_cast<const uint32_t*>(xcb_get_property_value(property)) == pid;
        std::free(property);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return ours && viewable;
    };
    QElapsedTimer clock;
    clock.start();
    do {
        // Below the top-level windows only: an embedded window has another window as parent.
        QList<xcb_window_t> pending;
        for (const xcb_window_t top : children(connection->root))
            pending += children(top);
        while (!pending.isEmpty()) {
            // Taking from the end makes this depth first. The order does not matter, as one match
            // anywhere is enough.
            const xcb_window_t window = pending.takeLast();
            if (shownWindowOf(window))
                return true;
            pending += children(window);
        }
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

std::optional<QRect> XWindows::waitForWindowOf(qint64 pid, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    do {
        const QList<QRect> windows = mappedWindowsOf(pid);
        // With two or more windows, such as a menu and its submenu, it keeps polling until one is
        // left or the time is up.
        if (windows.size() == 1)
            return windows.first();
        QThread::msleep(20);
    } while (clock.elapsed() < timeoutMs);
    return std::nullopt;
}

bool XWindows::waitForFocusOf(qint64 pid, int timeoutMs) const {
    if (!connected())
        return false;
    xcb_connection_t* c = connection->xcb;
    // The focus window or one of its ancestors (a window manager's frame holds the program's).
    const auto focusIsOurs = [&] {
        // The focus can sit on a child window that carries no process id, so the search climbs
        // from it towards the root.
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(focus);
        // "None" and "pointer root" are special focus values rather than windows, so they have no
        // properties or parent to ask for.
        while (window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT &&
               window != connection->root) {
            const std::optional<QByteArray> owner =
                connection->property(window, connection->pidAtom);
            if (owner && owner->size() == 4 &&
                *reinterpret_cast<const uint32_t*>(owner->constData()) == pid)
                return true;
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            // If the window vanished during the climb, this becomes none and ends the loop; the
            // next poll starts from the current focus.
            window = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
            std::free(tree);
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    do {
        if (focusIsOurs())
            return true;
        QThread::msleep(20);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

bool XWindows::waitForSelectionOwner(const QString& selection, int timeoutMs) const {
    if (!connected())
        return false;
    xcb_connection_t* c = connection->xcb;
    QElapsedTimer clock;
    clock.start();
    do {
        // The selection's name exists only once some client has named it.
        const xcb_atom_t name = connection->atom(selection.toLatin1());
        // While the name does not exist, the server answers with an error, which gives a null
        // reply and counts as not owned.
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        if (owned)
            return true;
        QThread::msleep(20);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

bool XWindows::waitUntilNoWindowOf(qint64 pid, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    do {
        // Unmapped windows are not in the list, so a hidden window counts as gone even if it still
        // exists.
        if (mappedWindowsOf(pid).isEmpty())
            return true;
        QThread::msleep(20);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

QByteArray XWindows::propertyOf(qint64 pid, const QString& name) const {
    return findProperty(pid, name);
}

QByteArray XWindows::propertyOfAnyWindow(const QString& name) const {
    return findProperty(std::nullopt, name);
}

QByteArray XWindows::propertyOfViewableWindow(const QString& name) const {
    return findProperty(std::nullopt, name, true);
}

bool XWindows::waitForProperty(const QString& name, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    do {
        // A property that is present but empty does not count, so the wait goes on until it has a
        // value.
        if (!propertyOfViewableWindow(name).isEmpty())
            return true;
        QThread::msleep(20);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

QByteArray XWindows::findProperty(std::optional<qint64> pid, const QString& name,
                                  bool viewableOnly) const {
    if (!connected())
        return {};
    const xcb_atom_t atom = connection->atom(name.toLatin1());
    // If no client has named the property, no window can have it, and the walk is spared.
    if (atom == XCB_ATOM_NONE)
        return {};
    // Breadth first, so of several matching windows one nearest the root wins.
    QList<xcb_window_t> pending = connection->children(connection->root);
    while (!pending.isEmpty()) {
        const xcb_window_t window = pending.takeFirst();
        const std::optional<QByteArray> owner = connection->property(window, connection->pidAtom);
        // Without a pid each window is a candidate, including frames and others that carry no
        // process id.
        if (!pid || (owner && owner->size() == 4 &&
                     *reinterpret_cast<const uint32_t*>(owner->constData()) == *pid)) {
            const std::optional<QByteArray> value = connection->property(window, atom);
            if (value && (!viewableOnly || connection->viewable(window)))
                return *value;
        }
        // Children are searched even below a window of the process, unlike in mappedWindows,
        // because the property may sit on an inner window.
        pending += connection->children(window);
    }
    return {};
}

std::optional<QRect> XWindows::workArea() const {
    if (!connected())
        return std::nullopt;
    const std::optional<QByteArray> value =
        connection->property(connection->root, connection->atom("_NET_WORKAREA"));
    // A work area is four 32-bit numbers: x, y, width and height. With two desktops the value has
    // 32 bytes, and the first 16 are those of the first desktop.
    if (!value || value->size() < 16)
        return std::nullopt;
    const auto* numbers = reinterpret_cast<const uint32_t*>(value->constData());
    return QRect(int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3]));
}

QImage XWindows::grab() const {
    if (!connected())
        return {};
    xcb_connection_t* c = connection->xcb;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, connection->root), nullptr);
    if (!geometry)
        return {};
    const int width = geometry->width, height = geometry->height;
    std::free(geometry);
    // The root's image includes the visible contents of the windows on it. The mask ~0u asks for
    // all colour planes.
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root, 0, 0,
                                          uint16_t(width), uint16_t(height), ~0u),
                            nullptr);
    // Stays null unless the reply has the expected layout: a 640 by 400 screen must give exactly
    // 640 * 400 * 4 = 1024000 bytes, with no padding between rows.
    QImage image;
    // Xvfb's 24-bit screens hold 32 bits per pixel, blue first: Qt's RGB32 on a little-endian
    // machine.
    if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) == width * height * 4)
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32)
                    .copy();
    // A QImage built over a buffer does not own it, so the deep copy has to be made before the
    // reply is freed.
    std::free(reply);
    return image;
}

#include "platform/Workspace.h"

#include "platform/Plist.h"
#include "platform/QtDisplay.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> XReply<Reply> owned(Reply* reply) {
    return XReply<Reply>(reply, &std::free);
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The windows of a root window property (a window list or one window), in its order.
QList<xcb_window_t> windowsOf(xcb_connection_t* connection, const char* property) {
    const xcb_window_t root = rootOf(connection);
    const auto reply = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, atom(connection, property), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    QList<xcb_window_t> windows;
    if (!reply || reply->format != 32)
        return windows;
    const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(values[i]);
    return windows;
}

bool windowManagerRuns(xcb_connection_t* connection) {
    return !windowsOf(connection, "_NET_SUPPORTING_WM_CHECK").isEmpty();
}

QSet<xcb_window_t> ownWindows() {
    QSet<xcb_window_t> ids;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow* window : windows) {
        if (window->handle())
            ids.insert(xcb_window_t(window->winId()));
    }
    return ids;
}

// The window that has the focus: the window manager's active window, or the X input focus when
// no window manager runs. Nothing for the root window or no window at all.
xcb_window_t focusedWindow(xcb_connection_t* connection) {
    if (windowManagerRuns(connection)) {
        const QList<xcb_window_t> active = windowsOf(connection, "_NET_ACTIVE_WINDOW");
        return active.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : active.first();
    }
    const auto reply =
        owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!reply || reply->focus == rootOf(connection) ||
        reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return XCB_WINDOW_NONE;
    return reply->focus;
}

bool focusable(xcb_connection_t* connection, xcb_window_t window) {
    // A window gone meanwhile answers an error, taken here so that it reaches no event queue.
    xcb_generic_error_t* error = nullptr;
    const auto reply = owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), &error));
    std::free(error);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE && !reply->override_redirect &&
           reply->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

// The frontmost other program's window, for when nothing was recorded.
xcb_window_t frontmostOther(xcb_connection_t* connection, const QSet<xcb_window_t>& own) {
    QList<xcb_window_t> stacking;
    if (windowManagerRuns(connection)) {
        stacking = windowsOf(connection, "_NET_CLIENT_LIST_STACKING");
    } else {
        const auto tree = owned(xcb_query_tree_reply(
            connection, xcb_query_tree(connection, rootOf(connection)), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            stacking = QList<xcb_window_t>(children,
                                           children + xcb_query_tree_children_length(tree.get()));
        }
    }
    // Bottom to top.
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        if (!own.contains(*it) && focusable(connection, *it))
            return *it;
    }
    return XCB_WINDOW_NONE;
}

void giveFocus(xcb_connection_t* connection, xcb_window_t window) {
    if (windowManagerRuns(connection)) {
        // Asked of the window manager as a pager would (source 2), which it always honours.
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(connection, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, rootOf(connection),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(connection);
}

// What activating and hiding remember between them.
struct Remembered {
    // The other program's window that had the focus when the program came to the front.
    xcb_window_t previousFocus = XCB_WINDOW_NONE;
    // The windows hidden with the program, shown again when it comes back.
    QList<QPointer<QWidget>> hidden;
};

Remembered& remembered() {
    static Remembered state;
    return state;
}

bool isSystemWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop;
}

// The status item's window, which Qt shows inside the desktop's tray. It stays when the program
// steps back, as a status item stays in the menu bar: a tray drops an icon that is hidden and
// never takes it back when it is shown again.
bool isStatusIcon(const QWidget* widget) {
    return widget->inherits("QSystemTrayIconSys");
}

// The desktop's default application for folders shows the one that holds the item.
void openContainingFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

namespace Workspace {

QString openFailure(const QString& name, const QString& reason) {
    return QStringLiteral("The application “%1” can't be opened. %2").arg(name, reason);
}

std::optional<QString> openApplication(const QString& bundlePath) {
    const QFileInfo bundle(QDir::cleanPath(bundlePath));
    QString name = bundle.fileName();
    if (name.endsWith(QStringLiteral(".app"), Qt::CaseInsensitive))
        name.chop(4);

    const std::optional<Plist> info =
        Plist::readFile(bundle.filePath() + QStringLiteral("/Contents/Info.plist"));
    if (!info || !PlistNode::isDictionary(info->get()))
        return openFailure(name, QStringLiteral("Its Info.plist is missing or damaged."));
    const QString executable =
        PlistNode::string(PlistNode::member(info->get(), "CFBundleExecutable")).value_or(QString());
    if (executable.isEmpty())
        return openFailure(name, QStringLiteral("Its Info.plist names no executable."));
    if (executable.contains(QLatin1Char('/')) || executable == QStringLiteral(".") ||
        executable == QStringLiteral(".."))
        return openFailure(
            name,
            QStringLiteral("Its executable “%1” is not inside Contents/MacOS.").arg(executable));

    const QFileInfo program(bundle.filePath() + QStringLiteral("/Contents/MacOS/") + executable);
    if (!program.exists())
        return openFailure(name, QStringLiteral("Its executable “%1” is missing.").arg(executable));
    if (!program.isFile() || !program.isExecutable())
        return openFailure(name,
                           QStringLiteral("Its executable “%1” is not a program.").arg(executable));

    // Detached Qt children get a session of their own; the working folder is the home folder,
    // as for programs started from the desktop.
    QProcess process;
    process.setProgram(program.filePath());
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return openFailure(name, process.errorString());
    return std::nullopt;
}

void activateProgram() {
    Remembered& state = remembered();
    if (xcb_connection_t* connection = QtDisplay::connection(); connection && !isProgramActive()) {
        const xcb_window_t focus = focusedWindow(connection);
        if (focus != XCB_WINDOW_NONE && !ownWindows().contains(focus))
            state.previousFocus = focus;
    }
    // Only what hiding hid, and only while it is still hidden.
    for (const QPointer<QWidget>& widget : std::exchange(state.hidden, {})) {
        if (widget && widget->isHidden())
            widget->show();
    }

    QWidget* target = QApplication::activeModalWidget();
    const QWidgetList widgets = QApplication::topLevelWidgets();
    // The status item lives in the tray: it is neither raised nor given the keyboard.
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || isSystemWindow(widget) || isStatusIcon(widget))
            continue;
        widget->raise();
        if (!target)
            target = widget;
    }
    if (QWidget* focused = QApplication::activeWindow(); focused && !isStatusIcon(focused))
        target = focused;
    if (!target)
        return;
    target->raise();
    target->activateWindow();
    // Qt asks with the time of the last event it saw, which the server ignores when another
    // program took the focus since; the program asks as the user would, now. A window shown
    // just above is mapped by then: these requests follow Qt's on the same connection.
    if (xcb_connection_t* connection = QtDisplay::connection();
        connection && target->windowHandle()) {
        const auto id = xcb_window_t(target->winId());
        if (focusable(connection, id))
            giveFocus(connection, id);
    }
}

void hideProgram() {
    Remembered& state = remembered();
    xcb_connection_t* connection = QtDisplay::connection();
    bool hadFocus = isProgramActive();
    if (connection && !hadFocus)
        hadFocus = ownWindows().contains(focusedWindow(connection));
    const QSet<xcb_window_t> own = connection ? ownWindows() : QSet<xcb_window_t>();

    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || isStatusIcon(widget))
            continue;
        widget->hide();
        if (!isSystemWindow(widget))
            state.hidden.append(widget);
    }

    const xcb_window_t previous = std::exchange(state.previousFocus, XCB_WINDOW_NONE);
    if (!connection || !hadFocus)
        return;
    xcb_window_t target = previous;
    if (target == XCB_WINDOW_NONE || !focusable(connection, target))
        target = frontmostOther(connection, own);
    if (target != XCB_WINDOW_NONE)
        giveFocus(connection, target);
}

bool isProgramActive() {
    return QGuiApplication::focusWindow() != nullptr;
}

void revealInFileManager(const QString& path) {
    if (path.isEmpty())
        return;
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(item);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)} << QString();
    // Answered later: a file manager that the bus first has to start may take a while.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [item](QDBusPendingCallWatcher* answered) {
                         if (answered->isError())
                             openContainingFolder(item);
                         answered->deleteLater();
                     });
}

bool openURL(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace Workspace

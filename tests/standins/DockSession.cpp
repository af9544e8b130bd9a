/*
 * Prepares and drives Dock sessions for the tests, from files in a temporary home to the windows
 * on an X display. Preferences and bundles are written into the home first, then environment()
 * points a child process at that home and display. A short command goes through run(), which waits
 * for its end, while a lasting process is polled with waitFor() and stopped with terminate().
 * XServerView watches over its own xcb connection: windowOf() turns a process id into a window,
 * and the other queries take that window. Each xcb reply is freed by the function that requested
 * it.
 */
#include "DockSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace DockSession {

QString prefsFile(const TempHome& home) {
    return home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist"));
}

// Both arguments are pasted in as raw XML. The tiles are whole array elements, such as fileTile()
// results in a row, and the keys are key and value pairs for the top dictionary. Either may be
// empty.
QByteArray prefs(const QByteArray& tiles, const QByteArray& keys) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>persistent-apps</key><array>" +
           tiles + "</array>" + keys + "</dict></plist>\n";
}

// Escaping keeps the XML well formed: a label "A & B" is written as "A &amp; B" and reads back as
// "A & B".
QByteArray fileTile(const QString& url, const QString& label) {
    return "<dict><key>tile-type</key><string>file-tile</string><key>tile-data</key><dict>"
           "<key>file-label</key><string>" +
           label.toHtmlEscaped().toUtf8() +
           "</string><key>file-data</key><dict><key>_CFURLString</key><string>" +
           url.toHtmlEscaped().toUtf8() +
           "</string><key>_CFURLStringType</key><integer>15</integer></dict></dict></dict>";
}

// The permissions are set after writing because the file must exist by then. The owner needs read
// access as well as execute, since the interpreter opens the script to read it.
void writeScript(const QString& path, const QByteArray& text) {
    writeAll(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The bundle's program records how it was started: its working directory, the argument count, then
// one argument per line. Started with "a b" and "c", it writes the directory, 2, "a b" and "c".
// The record path sits inside single quotes in the script, so it must not contain one.
QString makeRecordingBundle(const QString& folder, const QString& name, const QString& record) {
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleExecutable</key><string>run</string></dict></plist>\n");
    // Written to a side file first so a reader never sees half of it.
    writeScript(bundle + QStringLiteral("/Contents/MacOS/run"),
                "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                "> '" +
                    record.toUtf8() + ".part'\nmv '" + record.toUtf8() + ".part' '" +
                    record.toUtf8() + "'\n");
    return bundle;
}

QProcessEnvironment environment(const TempHome& home, const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : home.environment()) {
        // Split at the first equals sign only, so a value may contain more of them: "A=b=c" gives
        // A and "b=c".
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        env.insert(variable.left(equals), variable.mid(equals + 1));
    }
    // The runtime folder is expected to belong to the user and be closed to others, hence the
    // owner-only permissions.
    const QString runtime = home.file(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The copied system environment may carry the developer's own DISPLAY, so it has to be removed
    // explicitly.
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Blocks for up to 30 seconds. If the program fails to start or runs too long, the result comes
// back untouched and without output. After a crash the output is filled in, but the code keeps its
// initial value.
Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        return result;
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        result.code = process.exitCode();
    return result;
}

// The check matters because kill() treats 0 and negative numbers as process groups, and QProcess
// gives 0 as the id when nothing is running.
bool terminate(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0;
}

bool terminate(QProcess& process) {
    return process.state() == QProcess::Running && terminate(process.processId());
}

// The condition is tested before the deadline, so it is called at least once, and once more after
// the last sleep. The thread sleeps between tries without running an event loop, so the condition
// must not wait for Qt events.
bool waitFor(const std::function<bool()>& ready, int ms) {
    for (QDeadlineTimer deadline(ms);; QThread::msleep(20)) {
        if (ready())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace DockSession

XServerView::XServerView(const QString& display) {
    // xcb_connect() returns an object even on failure, so errors are asked for separately and the
    // destructor still has to release it.
    connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection))
        return;
    rootWindow = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

XServerView::~XServerView() {
    if (connection)
        xcb_disconnect(connection);
}

bool XServerView::connected() const {
    return connection && !xcb_connection_has_error(connection) && rootWindow;
}

// Interns the name, so an unknown one is created on the server. Returns 0 if the request fails.
uint32_t XServerView::atom(const char* name) const {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t found = reply ? reply->atom : 0;
    std::free(reply);
    return found;
}

namespace {

// The length is counted in units of four bytes, so at most 4 MiB are read. The format is written
// only when the property exists, which is why callers set it to 0 beforehand.
QByteArray rawProperty(xcb_connection_t* c, uint32_t window, uint32_t property, uint8_t* format) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr);
    QByteArray bytes;
    if (reply && reply->type != XCB_NONE) {
        bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
        *format = reply->format;
    }
    std::free(reply);
    return bytes;
}

} // namespace

bool XServerView::hasProperty(uint32_t window, const char* property) const {
    // Asks for zero bytes, since the reply's type alone tells whether the property exists. An
    // existing but empty property counts as present.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr);
    const bool has = reply && reply->type != XCB_NONE;
    std::free(reply);
    return has;
}

QList<uint32_t> XServerView::cardinals(uint32_t window, const char* property) const {
    uint8_t format = 0;
    const QByteArray bytes = rawProperty(connection, window, atom(property), &format);
    QList<uint32_t> values;
    // A missing property leaves the format at 0 and ends here too. The property's type is not
    // checked, so atom lists and WM_HINTS can be read the same way.
    if (format != 32)
        return values;
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.constData() + at, 4);
        values.append(value);
    }
    return values;
}

QByteArray XServerView::text(uint32_t window, const char* property) const {
    uint8_t format = 0;
    return rawProperty(connection, window, atom(property), &format);
}

QStringList XServerView::atomNames(uint32_t window, const char* property) const {
    QStringList names;
    // Keeps the property's order. An atom whose name cannot be fetched is left out, so the list
    // may be shorter than the property.
    for (const uint32_t value : cardinals(window, property)) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr);
        if (reply)
            names.append(QString::fromLatin1(xcb_get_atom_name_name(reply),
                                             xcb_get_atom_name_name_length(reply)));
        std::free(reply);
    }
    return names;
}

bool XServerView::acceptsFocus(uint32_t window) const {
    // WM_HINTS: flags, then input; the input field counts only when flag 1 is set.
    const QList<uint32_t> hints = cardinals(window, "WM_HINTS");
    // Focus is refused only by an explicit hint: {1, 0} gives false, while {2, 0} or a missing
    // property gives true.
    return hints.size() < 2 || !(hints[0] & 1) || hints[1] != 0;
}

// Looks only at direct children of the root and wants exactly one visible window with this process
// id. None and several both give nullopt, so a caller can poll until one remains.
std::optional<uint32_t> XServerView::windowOf(qint64 pid) const {
    if (!connected())
        return std::nullopt;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, rootWindow), nullptr);
    if (!tree)
        return std::nullopt;
    QList<uint32_t> found;
    // Points into the tree reply, which must stay allocated until the loop is done.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const QList<uint32_t> owner = cardinals(children[i], "_NET_WM_PID");
        if (owner.size() != 1 || owner.first() != pid)
            continue;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (mapped)
            found.append(children[i]);
    }
    std::free(tree);
    if (found.size() != 1)
        return std::nullopt;
    return found.first();
}

// Gives a null rectangle if the window no longer exists. The size comes from the geometry reply
// and the position from the translated origin, falling back to the reply's own position if
// translation fails.
QRect XServerView::geometry(uint32_t window) const {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    QRect rect;
    if (reply) {
        // Relative to the parent; without a window manager that is the root.
        xcb_translate_coordinates_reply_t* where = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, rootWindow, 0, 0), nullptr);
        rect = QRect(where ? where->dst_x : reply->x, where ? where->dst_y : reply->y, reply->width,
                     reply->height);
        std::free(where);
    }
    std::free(reply);
    return rect;
}

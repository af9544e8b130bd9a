// A Dock click through the real programs until the panel is on screen, against the floor: a
// trivial sender writing the same message to a small Qt program that only maps an empty window of
// the panel's size. Both run in the same iteration under the same private X server, and both end
// at the X server's MapNotify, seen over our own connection. Also reports the menu-bar program's
// resident memory with 50 groups after each group's panel has been shown once, and a click on a
// desktop entry's tile until its program runs, against posix_spawn of the same command.
//
// Targets: the click at most 2.5x the floor; resident memory at most 35 MB, level over 1,000
// shows.
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include "AgainstFloor.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1440;
constexpr int kHeight = 900;
// Where the pointer rests for the launcher, as on a Dock icon at the bottom of the screen.
constexpr int kPointerX = 300;
constexpr int kPointerY = 895;
// Only bounds a failure: each wait ends at the X server's event.
constexpr int kTimeoutMs = 20000;

// Real app icons, copied byte for byte from public projects (see tests/data/realworld).
const char* const kIcons[] = {"app-icon-1.icns", "app-icon-2.icns", "app-icon-3.icns"};

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The program measured: CORVELLA_BENCH_PROGRAM when set (a build of older sources), else the one
// built beside the bench.
std::string measuredProgram() {
    const QByteArray given = qgetenv("CORVELLA_BENCH_PROGRAM");
    return given.isEmpty() ? std::string(CORVELLA_PROGRAM) : given.toStdString();
}

// `runtime`, when given, replaces XDG_RUNTIME_DIR for the child, which moves the socket it
// looks for; `quiet` sends its standard output to /dev/null.
pid_t spawn(const std::vector<std::string>& command, const std::string& runtime = {},
            bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string runtimeVariable = "XDG_RUNTIME_DIR=" + runtime;
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) {
        if (runtime.empty() || std::strncmp(*variable, "XDG_RUNTIME_DIR=", 16) != 0)
            envp.push_back(*variable);
    }
    if (!runtime.empty())
        envp.push_back(const_cast<char*>(runtimeVariable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The exit status, or -1 when it did not start or did not end normally.
int finish(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int run(const std::vector<std::string>& command) {
    return finish(spawn(command));
}

void stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    finish(pid);
}

bool waitForFile(const QString& path) {
    for (auto deadline = Clock::now() + std::chrono::seconds(10); !QFileInfo::exists(path);
         QThread::msleep(10)) {
        if (Clock::now() > deadline)
            return false;
    }
    return true;
}

// Top-level windows being mapped and unmapped, as the X server reports them on the root window.
class MapEvents {
  public:
    explicit MapEvents(const QString& display) {
        xcb = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(xcb))
            return;
        root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(xcb, root, XCB_CW_EVENT_MASK, &mask);
        pidAtom = atom("_NET_WM_PID");
        xcb_flush(xcb);
    }
    ~MapEvents() { xcb_disconnect(xcb); }
    MapEvents(const MapEvents&) = delete;
    MapEvents& operator=(const MapEvents&) = delete;

    bool connected() const { return !xcb_connection_has_error(xcb) && pidAtom; }

    // Forgets what happened so far, so a wait sees only what follows.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(xcb))
            std::free(event);
    }

    // The next override-redirect window of the process to be mapped.
    std::optional<xcb_window_t> waitForMap(pid_t pid) {
        std::optional<xcb_window_t> found;
        waitFor(kTimeoutMs, [&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                return false;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (!map->override_redirect || windowPid(map->window) != pid)
                return false;
            found = map->window;
            return true;
        });
        return found;
    }

    bool waitForUnmap(xcb_window_t window, int timeoutMs = kTimeoutMs) {
        return waitFor(timeoutMs, [&](const xcb_generic_event_t* event) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_UNMAP_NOTIFY)
                return reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == window;
            if (type == XCB_DESTROY_NOTIFY)
                return reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window;
            return false;
        });
    }

    // Polls until the window has the keyboard focus; false when it does not get it in time.
    bool waitForFocus(xcb_window_t window) {
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (true) {
            xcb_get_input_focus_reply_t* focus =
                xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr);
            const bool focused = focus && focus->focus == window;
            std::free(focus);
            if (focused)
                return true;
            if (Clock::now() > deadline)
                return false;
            QThread::msleep(2);
        }
    }

    // A press and release of the first button at that point, as a hand's click.
    void click(QPoint point) {
        xcb_test_fake_input(xcb, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(point.x()),
                            int16_t(point.y()), 0);
        xcb_test_fake_input(xcb, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(xcb, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(xcb);
    }

    // The middle of the Dock's tile for the bundle whose path ends so, from the list the Dock
    // keeps on its window, once it shows it.
    std::optional<QPoint> dockTile(const QString& bundleSuffix) {
        const xcb_atom_t tilesAtom = atom("_CORVELLA_DOCK_TILES");
        for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;
             QThread::msleep(50)) {
            std::vector<xcb_window_t> pending{root};
            while (!pending.empty()) {
                const xcb_window_t window = pending.back();
                pending.pop_back();
                xcb_get_property_reply_t* property = xcb_get_property_reply(
                    xcb, xcb_get_property(xcb, 0, window, tilesAtom, XCB_ATOM_ANY, 0, 1 << 16),
                    nullptr);
                const QByteArray tiles =
                    property
                        ? QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                                     xcb_get_property_value_length(property))
                        : QByteArray();
                std::free(property);
                for (const QByteArray& line : tiles.split('\n')) {
                    const QList<QByteArray> fields = line.split('\t');
                    const QList<QByteArray> box = fields.first().split(' ');
                    if (fields.size() == 2 && box.size() == 4 &&
                        QString::fromUtf8(fields[1]).endsWith(bundleSuffix))
                        return QPoint(box[0].toInt() + box[2].toInt() / 2,
                                      box[1].toInt() + box[3].toInt() / 2);
                }
                if (xcb_query_tree_reply_t* tree =
                        xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr)) {
                    const xcb_window_t* children = xcb_query_tree_children(tree);
                    pending.insert(pending.end(), children,
                                   children + xcb_query_tree_children_length(tree));
                    std::free(tree);
                }
            }
        }
        return std::nullopt;
    }

    QSize size(xcb_window_t window) { return frame(window).size(); }

    // Polls until the window has that size; false when it does not get it in time.
    bool waitForSize(xcb_window_t window, QSize wanted) {
        for (const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
             Clock::now() < deadline;) {
            if (size(window) == wanted)
                return true;
            QThread::usleep(200);
        }
        return false;
    }

    // A top-level window's frame in X's coordinates (an override-redirect window is the root's
    // child, so its position is on the screen).
    QRect frame(xcb_window_t window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr);
        const QRect result =
            geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
        std::free(geometry);
        return result;
    }

  private:
    template <typename Match> bool waitFor(int timeoutMs, Match match) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) {
                const bool matched = match(event);
                std::free(event);
                if (matched)
                    return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(xcb))
                return false;
            pollfd wait{xcb_get_file_descriptor(xcb), POLLIN, 0};
            poll(&wait, 1, int(left.count()));
        }
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            xcb, xcb_intern_atom(xcb, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    pid_t windowPid(xcb_window_t window) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            xcb, xcb_get_property(xcb, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const pid_t pid =
            property && xcb_get_property_value_length(property) == 4
                ? pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(property)))
                : -1;
        std::free(property);
        return pid;
    }

    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
};

// A temporary home on a private X server, with the menu-bar program running once `start` is
// called. Every child process inherits this process's environment, pointed at the home.
class Session {
  public:
    Session() : server(kWidth, kHeight) {
        const QString home = dir.path();
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home + QStringLiteral("/.system-config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home + QStringLiteral("/.system-share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
        runtime = home + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", server.display().toLocal8Bit());
        if (server.running())
            events.emplace(server.display());
    }
    ~Session() {
        stop(program);
        stop(dock);
        stop(plank);
        // The bus last: dconf and what it started end with it.
        stop(bus);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ready() const { return events && events->connected(); }
    MapEvents& x() { return *events; }
    QString file(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
    pid_t programPid() const { return program; }

    // A small app bundle with an executable and a real ICNS icon.
    QString makeApp(const QString& name, int icon) const {
        const QString bundle = file(QStringLiteral("Apps/%1.app").arg(name));
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
        if (info.open(QIODevice::WriteOnly)) {
            info.write(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                "\t<key>CFBundleName</key>\n\t<string>" +
                name.toUtf8() +
                "</string>\n"
                "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.bench." +
                name.toUtf8().toLower().replace(' ', '-') +
                "</string>\n"
                "\t<key>CFBundleExecutable</key>\n\t<string>run</string>\n"
                "\t<key>CFBundleIconFile</key>\n\t<string>AppIcon</string>\n"
                "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
                "</dict>\n</plist>\n");
        }
        QFile executable(bundle + QStringLiteral("/Contents/MacOS/run"));
        if (executable.open(QIODevice::WriteOnly))
            executable.write("#!/bin/sh\nexit 0\n");
        executable.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(CORVELLA_REALWORLD_DIR "/") +
                        QLatin1String(kIcons[icon % std::size(kIcons)]),
                    bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"));
        return bundle;
    }

    bool create(const QString& name, const QStringList& apps) const {
        std::vector<std::string> command{measuredProgram(), "--create", local(name)};
        for (const QString& app : apps)
            command.push_back(local(app));
        return finish(spawn(command, {}, true)) == 0;
    }

    // The ids of the stored groups by name.
    std::map<QString, QString> groups() const {
        QFile stored(file(QStringLiteral("Library/Application Support/Corvella/groups.json")));
        std::map<QString, QString> ids;
        if (!stored.open(QIODevice::ReadOnly))
            return ids;
        for (const QJsonValue group : QJsonDocument::fromJson(stored.readAll()).array())
            ids[group[QStringLiteral("name")].toString()] = group[QStringLiteral("id")].toString();
        return ids;
    }

    std::string programSocket() const {
        return local(runtime + QStringLiteral("/corvella/instance.sock"));
    }

    // The stand-in Dock under its supervisor, which starts it again after each restart.
    bool startDock() {
        dock = spawn({CORVELLA_DOCK_SUPERVISOR});
        return dock > 0;
    }

    // A real Plank at the bottom on a private session bus, its settings in dconf in this home, and
    // the program set to use it. Everything started from here on sees the system's data folder
    // after the home's, as in a desktop session: Plank's schema and themes live there.
    bool startPlank() {
        qputenv("XDG_DATA_DIRS", QFile::encodeName(file(QStringLiteral(".system-share")) +
                                                   QStringLiteral(":/usr/local/share:/usr/share")));
        const QString socket = file(QStringLiteral("bus"));
        bus = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork",
                     "--address=unix:path=" + local(socket)});
        if (bus <= 0 || !waitForFile(socket))
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
        qputenv("GSETTINGS_BACKEND", "dconf");
        // An intelligent hide would move the window away whenever a window touches it.
        if (run({"/usr/bin/gsettings", "set",
                 "net.launchpad.plank.dock.settings:/net/launchpad/plank/docks/dock1/", "hide-mode",
                 "none"}) != 0 ||
            output({QString::fromStdString(measuredProgram()), QStringLiteral("--dock"),
                    QStringLiteral("plank")})
                .isEmpty())
            return false;
        plank = spawn({"/usr/bin/plank"}, {}, true);
        return plank > 0;
    }

    // Where a hand clicks the icon of the desktop entry in Plank: the icon's centre along the
    // dock as Plank tells it, the middle of Plank's window across it; once Plank shows it.
    std::optional<QPoint> plankIcon(const QString& entry) const {
        for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;
             QThread::msleep(50)) {
            const QStringList hover =
                output({QStringLiteral("/usr/bin/gdbus"), QStringLiteral("call"),
                        QStringLiteral("--session"), QStringLiteral("--dest"),
                        QStringLiteral("net.launchpad.plank"), QStringLiteral("--object-path"),
                        QStringLiteral("/net/launchpad/plank/dock1"), QStringLiteral("--method"),
                        QStringLiteral("net.launchpad.plank.Items.GetHoverPosition"),
                        QStringLiteral("file://") + entry})
                    .remove(QLatin1Char('('))
                    .remove(QLatin1Char(')'))
                    .split(QStringLiteral(", "));
            // "x=… y=… width=… height=…" of each of Plank's windows on screen: the dock's own
            // window is the widest.
            const QStringList windows =
                output({QStringLiteral("/usr/bin/xdotool"), QStringLiteral("search"),
                        QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                        QStringLiteral("plank"), QStringLiteral("getwindowgeometry"),
                        QStringLiteral("--shell"), QStringLiteral("%@")})
                    .split(QLatin1Char('\n'));
            QRect widest;
            QRect window;
            for (const QString& line : windows) {
                const QString value = line.section(QLatin1Char('='), 1);
                if (line.startsWith(QLatin1String("X=")))
                    window.moveLeft(value.toInt());
                else if (line.startsWith(QLatin1String("Y=")))
                    window.moveTop(value.toInt());
                else if (line.startsWith(QLatin1String("WIDTH=")))
                    window.setWidth(value.toInt());
                else if (line.startsWith(QLatin1String("HEIGHT="))) {
                    window.setHeight(value.toInt());
                    if (window.width() > widest.width())
                        widest = window;
                    window = QRect();
                }
            }
            // Plank slides its window in from the edge when it starts.
            if (hover.size() == 4 && hover[3].trimmed() == QLatin1String("true") &&
                widest.isValid() && widest.bottom() == kHeight - 1)
                return QPoint(hover[0].toInt(), widest.center().y());
        }
        return std::nullopt;
    }

    // Records in the program's defaults that its first run is done, so it shows no new-group
    // form of its own when it starts.
    bool markFirstRunDone() const {
        const QString defaults =
            file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist"));
        QDir().mkpath(QFileInfo(defaults).absolutePath());
        QFile plist(defaults);
        return plist.open(QIODevice::WriteOnly) &&
               plist.write(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>didFirstRun</key><true/></dict></plist>\n") > 0;
    }

    bool start() {
        // A program that has had its first run: the new-group form a first run shows by itself
        // would come up in the middle of a measurement, and a show while it is up maps nothing.
        QDir().mkpath(file(QStringLiteral("Library/Preferences")));
        QFile defaults(file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist")));
        if (!defaults.open(QIODevice::WriteOnly) ||
            defaults.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                           "<dict><key>didFirstRun</key><true/></dict></plist>\n") < 0)
            return false;
        defaults.close();
        program = spawn({measuredProgram()});
        return program > 0 && waitForFile(QString::fromStdString(programSocket()));
    }

    // A command's standard output; empty when it failed.
    static QString output(const QStringList& command) {
        QProcess process;
        process.start(command.first(), command.mid(1));
        if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    bool xdotool(const std::vector<std::string>& args) const {
        std::vector<std::string> command{"/usr/bin/xdotool"};
        command.insert(command.end(), args.begin(), args.end());
        return run(command) == 0;
    }

    // Closes the panel with Escape, which leaves no toggle behind, and waits for it to go. When
    // the panel never gets the keyboard or ignores Escape, a click elsewhere closes it instead;
    // that click shuts out a show of the same group for a moment, so the wait covers that too.
    bool closePanel(xcb_window_t window) {
        const bool focused = events->waitForFocus(window);
        if (xdotool({"key", "Escape"}) && events->waitForUnmap(window, 2000))
            return true;
        ++escapeMisses;
        if (!focused)
            ++focusMisses;
        const bool closed =
            xdotool({"mousemove", "5", "5", "click", "1", "mousemove", "restore"}) &&
            events->waitForUnmap(window);
        QThread::msleep(1000);
        return closed;
    }

    // Panels that Escape did not close, and of those, the ones that never had the keyboard.
    int escapeMisses = 0;
    int focusMisses = 0;

  private:
    QTemporaryDir dir;
    XvfbServer server;
    std::optional<MapEvents> events;
    QString runtime;
    pid_t program = -1;
    pid_t dock = -1;
    pid_t bus = -1;
    pid_t plank = -1;
};

// Starts the command and returns the seconds until a window of `owner` is mapped, or -1.
double timeToMap(Session& session, const std::vector<std::string>& command, pid_t owner,
                 xcb_window_t& window, pid_t& started, const std::string& runtime = {}) {
    session.x().drain();
    const auto start = Clock::now();
    started = spawn(command, runtime);
    const std::optional<xcb_window_t> mapped = session.x().waitForMap(owner);
    const auto end = Clock::now();
    if (started <= 0 || !mapped)
        return -1;
    window = *mapped;
    return std::chrono::duration<double>(end - start).count();
}

// The URL a launcher sends for a click at that point of X's screen, in the Dock's coordinates.
std::string showUrl(int x, int y, const QString& groupID) {
    return "corvella://show?x=" + std::to_string(x) + "&y=" + std::to_string(kHeight - y) +
           "&group=" + groupID.toStdString();
}

// The floor: a trivial sender writing the launcher's message to a small Qt program that only
// maps an empty window of the panel's size. The receiver listens where the launcher looks when
// its XDG_RUNTIME_DIR is `runtime`, so the halves can be crossed: the launcher against the
// receiver, the sender against the program.
class Floor {
  public:
    Floor(Session& owner, QSize panelSize) : session(owner) {
        const QString folder = session.file(QStringLiteral("floor-run"));
        QDir().mkpath(folder + QStringLiteral("/corvella"));
        for (const QString& path : {folder, folder + QStringLiteral("/corvella")})
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        runtime = local(folder);
        socket = local(folder + QStringLiteral("/corvella/instance.sock"));
        receiver = spawn({CORVELLA_FLOOR_RECEIVER, socket, std::to_string(panelSize.width()),
                          std::to_string(panelSize.height())});
        listening = waitForFile(QString::fromStdString(socket));
    }
    ~Floor() { stop(receiver); }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    bool ready() const { return listening; }

    // Seconds from starting the command until the receiver's window is mapped, then hides it
    // again; -1 when a step failed.
    double measure(const std::vector<std::string>& command, const std::string& childRuntime = {}) {
        pid_t started = -1;
        xcb_window_t window = 0;
        const double seconds = timeToMap(session, command, receiver, window, started, childRuntime);
        const bool closed = seconds >= 0 && run({CORVELLA_FLOOR_SENDER, "--hide", socket}) == 0 &&
                            session.x().waitForUnmap(window);
        return finish(started) == 0 && closed ? seconds : -1;
    }

    std::string socket;
    std::string runtime;

  private:
    Session& session;
    pid_t receiver = -1;
    bool listening = false;
};

void BM_PanelShowAgainstFloor(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no private X server");
        return;
    }
    const QString app = session.makeApp(QStringLiteral("Editor"), 0);
    if (!session.create(QStringLiteral("Work"), {app}) || !session.start()) {
        state.SkipWithError("could not create the group or start the program");
        return;
    }
    const QString groupID = session.groups()[QStringLiteral("Work")];
    const std::string launcher = local(session.file(
        QStringLiteral("Applications/Corvella/Groups/Work.app/Contents/MacOS/CorvellaLauncher")));
    session.xdotool({"mousemove", std::to_string(kPointerX), std::to_string(kPointerY)});

    // One click first, unmeasured: it gives the panel's size to the floor.
    xcb_window_t window = 0;
    pid_t launched = -1;
    const double warmUp = timeToMap(session, {launcher}, session.programPid(), window, launched);
    finish(launched);
    if (warmUp < 0) {
        state.SkipWithError("the launcher did not show the panel");
        return;
    }
    const QSize panelSize = session.x().size(window);
    if (!session.closePanel(window)) {
        state.SkipWithError("Escape did not close the panel");
        return;
    }

    Floor floor(session, panelSize);
    if (!floor.ready()) {
        state.SkipWithError("the floor's receiver did not listen");
        return;
    }
    const std::string url = showUrl(kPointerX, kPointerY, groupID);
    const std::string programSocket = session.programSocket();

    // Each measures a start until the map, then closes the window and reaps the starter.
    const auto panel = [&](const std::vector<std::string>& command) {
        pid_t started = -1;
        const double seconds = timeToMap(session, command, session.programPid(), window, started);
        const bool closed = seconds >= 0 && session.closePanel(window);
        return finish(started) == 0 && closed ? seconds : -1;
    };

    std::vector<double> panelTimes;
    std::vector<double> floorTimes;
    std::vector<double> launcherToFloorTimes;
    std::vector<double> senderToProgramTimes;
    for (auto _ : state) {
        const double panelSeconds = panel({launcher});
        const double floorSeconds = floor.measure({CORVELLA_FLOOR_SENDER, floor.socket, url});
        const double launcherToFloor = floor.measure({launcher}, floor.runtime);
        const double senderToProgram = panel({CORVELLA_FLOOR_SENDER, programSocket, url});
        // Which of the four legs failed, so a failure points at its cause.
        const char* failed = panelSeconds < 0      ? "the launcher's panel was not shown and closed"
                             : floorSeconds < 0    ? "the floor's window was not shown and closed"
                             : launcherToFloor < 0 ? "the floor's window was not shown and closed "
                                                     "for the launcher"
                             : senderToProgram < 0 ? "the panel was not shown and closed for the "
                                                     "floor's sender"
                                                   : nullptr;
        if (failed) {
            state.SkipWithError(failed);
            return;
        }
        state.SetIterationTime(panelSeconds);
        panelTimes.push_back(panelSeconds);
        floorTimes.push_back(floorSeconds);
        launcherToFloorTimes.push_back(launcherToFloor);
        senderToProgramTimes.push_back(senderToProgram);
    }
    // Medians: on a shared machine a few starts wait for the CPU far longer than the rest.
    const double panelMedian = median(panelTimes);
    const double floorMedian = median(floorTimes);
    state.counters["panel_ms"] = panelMedian * 1000;
    state.counters["floor_ms"] = floorMedian * 1000;
    state.counters["ratio"] = panelMedian / floorMedian;
    // Where the difference lies: the real launcher with the floor's receiver, and the floor's
    // sender with the real program.
    state.counters["launcher_to_floor_ms"] = median(launcherToFloorTimes) * 1000;
    state.counters["sender_to_program_ms"] = median(senderToProgramTimes) * 1000;
    // The program's own part against the same floor: the launcher's start is the rest.
    state.counters["sender_to_program_ratio"] = median(senderToProgramTimes) / floorMedian;
    state.counters["escape_misses"] = session.escapeMisses;
    state.counters["focus_misses"] = session.focusMisses;
    state.counters["panel_w"] = panelSize.width();
    state.counters["panel_h"] = panelSize.height();
}
BENCHMARK(BM_PanelShowAgainstFloor)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// A group's launcher started until its panel is mapped and has its group's size, for a group of
// 500 apps beside one of 9, alternating in the same iterations (so each show switches the panel
// to the other group): the big group's grid scrolls inside a panel as tall as the screen has room
// for. Reports "nine_ms", "big_ms" and their "ratio" (big over nine), medians.
void BM_BigGroupPanelAgainstNine(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no private X server");
        return;
    }
    QStringList apps;
    for (int number = 1; number <= 500; ++number)
        apps.append(session.makeApp(QStringLiteral("App %1").arg(number, 3, 10, QLatin1Char('0')),
                                    number % 3));
    if (!session.create(QStringLiteral("Nine"), apps.mid(0, 9)) ||
        !session.create(QStringLiteral("Big"), apps) || !session.start()) {
        state.SkipWithError("could not create the groups or start the program");
        return;
    }
    const auto launcherOf = [&](const QString& name) {
        return local(session.file(QStringLiteral("Applications/Corvella/Groups/") + name +
                                  QStringLiteral(".app/Contents/MacOS/CorvellaLauncher")));
    };
    const std::string nine = launcherOf(QStringLiteral("Nine"));
    const std::string big = launcherOf(QStringLiteral("Big"));
    session.xdotool({"mousemove", std::to_string(kPointerX), std::to_string(kPointerY)});
    xcb_window_t window = 0;
    // The panel is mapped at the size it had and then takes the new group's; each measurement
    // ends once it has the size the group's panel settles at.
    std::map<std::string, QSize> settled;
    const auto panel = [&](const std::string& launcher) {
        pid_t started = -1;
        const auto start = Clock::now();
        const double mapped = timeToMap(session, {launcher}, session.programPid(), window, started);
        bool sized = false;
        if (mapped >= 0 && !settled.count(launcher)) {
            QThread::msleep(500);
            settled[launcher] = session.x().size(window);
            sized = true;
        } else if (mapped >= 0) {
            sized = session.x().waitForSize(window, settled[launcher]);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const bool closed = sized && session.closePanel(window);
        return finish(started) == 0 && closed ? seconds : -1;
    };
    // Each group once first, unmeasured: it gives the size each panel settles at, and the first
    // show of a group reads its icons.
    if (panel(nine) < 0 || panel(big) < 0) {
        state.SkipWithError("a launcher did not show its panel");
        return;
    }
    std::vector<double> nineTimes;
    std::vector<double> bigTimes;
    for (auto _ : state) {
        const double nineSeconds = panel(nine);
        const double bigSeconds = panel(big);
        if (nineSeconds < 0 || bigSeconds < 0) {
            state.SkipWithError("a panel was not shown and closed");
            return;
        }
        state.SetIterationTime(bigSeconds);
        nineTimes.push_back(nineSeconds);
        bigTimes.push_back(bigSeconds);
    }
    const double nineMedian = median(nineTimes);
    const double bigMedian = median(bigTimes);
    state.counters["nine_ms"] = nineMedian * 1000;
    state.counters["big_ms"] = bigMedian * 1000;
    state.counters["ratio"] = bigMedian / nineMedian;
    state.counters["escape_misses"] = session.escapeMisses;
    state.counters["big_panel_h"] = settled[big].height();
}
BENCHMARK(BM_BigGroupPanelAgainstNine)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// A click on a group's icon in a dock until the panel is mapped, once an iteration, beside the
// floor of the benchmark above measured in the same iterations, as "<name>_ms", "floor_ms" and
// "ratio". The click is the X server's fake input, as xdotool's; each is timed from the fake
// press to the panel's map, then the panel is closed.
void clickUntilPanel(benchmark::State& state, Session& session, QPoint icon, const char* name) {
    xcb_window_t window = 0;
    const auto click = [&] {
        session.x().drain();
        const auto start = Clock::now();
        session.x().click(icon);
        const std::optional<xcb_window_t> mapped = session.x().waitForMap(session.programPid());
        const auto end = Clock::now();
        if (!mapped)
            return -1.0;
        window = *mapped;
        const double seconds = std::chrono::duration<double>(end - start).count();
        return session.closePanel(window) ? seconds : -1.0;
    };
    if (click() < 0) {
        state.SkipWithError("a click on the icon did not show the panel");
        return;
    }
    Floor floor(session, session.x().size(window));
    if (!floor.ready()) {
        state.SkipWithError("the floor's receiver did not listen");
        return;
    }
    const std::string url = showUrl(icon.x(), icon.y(), session.groups()[QStringLiteral("Work")]);
    measureAgainstFloor(
        state, name, click,
        [&] {
            return floor.measure({CORVELLA_FLOOR_SENDER, floor.socket, url});
        },
        "a window was not shown and closed");
    state.counters["escape_misses"] = session.escapeMisses;
}

// A click on a group's tile in the stand-in Dock until the panel is mapped: the Dock starts the
// group's launcher, which hands the show to the running program. Beside it, the floor of the
// benchmark above, measured in the same iterations.
void BM_DockClickToPanel(benchmark::State& state) {
    Session session;
    if (!session.ready() || !session.startDock()) {
        state.SkipWithError("no private X server or no Dock");
        return;
    }
    const QString app = session.makeApp(QStringLiteral("Editor"), 0);
    if (!session.create(QStringLiteral("Work"), {app}) || !session.start()) {
        state.SkipWithError("could not create the group or start the program");
        return;
    }
    const std::optional<QPoint> tile = session.x().dockTile(QStringLiteral("/Work.app"));
    if (!tile) {
        state.SkipWithError("the Dock did not show the group's tile");
        return;
    }
    clickUntilPanel(state, session, *tile, "dock_click");
}
BENCHMARK(BM_DockClickToPanel)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

// The same click on the group's icon in a real Plank at the bottom of the screen; run beside the
// one above (--benchmark_filter='ClickToPanel') for the stand-in Dock's figure in the same run.
void BM_PlankClickToPanel(benchmark::State& state) {
    Session session;
    if (!session.ready() || !QFileInfo::exists(QStringLiteral("/usr/bin/plank")) ||
        !session.startPlank()) {
        state.SkipWithError("no private X server, or Plank or its bus did not start");
        return;
    }
    const QString app = session.makeApp(QStringLiteral("Editor"), 0);
    if (!session.create(QStringLiteral("Work"), {app}) || !session.start()) {
        state.SkipWithError("could not create the group or start the program");
        return;
    }
    const QString entry =
        session.file(QStringLiteral(".local/share/applications/com.qorm.corvella.group.%1.desktop")
                         .arg(session.groups()[QStringLiteral("Work")]));
    const std::optional<QPoint> icon = session.plankIcon(entry);
    if (!icon) {
        state.SkipWithError("Plank did not show the group's icon");
        return;
    }
    clickUntilPanel(state, session, *icon, "plank_click");
}
BENCHMARK(BM_PlankClickToPanel)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

// Adding apps one "add" URL at a time to a shown group that already holds `state.range(0)` apps:
// the mean time per add, from the first URL sent until the program has taken the last and is
// free again (each URL's answer waits for the add before it). The store's save, the panel's
// update and whatever the add does on the program's thread are all inside it; the launcher's
// rewrite, done later, is not.
void BM_AddAppsToAShownGroup(benchmark::State& state) {
    constexpr int kAdds = 50;
    const auto size = static_cast<int>(state.range(0));
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no private X server");
        return;
    }
    QStringList apps;
    for (int app = 0; app < size; ++app)
        apps << session.makeApp(QStringLiteral("Held %1").arg(app), app);
    if (!session.create(QStringLiteral("Big"), apps) || !session.start()) {
        state.SkipWithError("could not create the group or start the program");
        return;
    }
    const QString groupID = session.groups()[QStringLiteral("Big")];
    const std::string socket = session.programSocket();
    const auto send = [&](const std::string& url) {
        return run({CORVELLA_FLOOR_SENDER, socket, url}) == 0;
    };
    // The panel is up first, as when apps are dropped on a shown group.
    session.x().drain();
    if (!send(showUrl(kPointerX, kPointerY, groupID)) ||
        !session.x().waitForMap(session.programPid())) {
        state.SkipWithError("the group's panel was not shown");
        return;
    }
    int added = 0;
    std::vector<double> perAdd;
    for (auto _ : state) {
        std::vector<std::string> urls;
        for (int i = 0; i < kAdds; ++i, ++added) {
            const QString app = session.makeApp(QStringLiteral("Added %1").arg(added), added);
            urls.push_back("corvella://add?x=" + std::to_string(kPointerX) + "&y=" +
                           std::to_string(kHeight - kPointerY) + "&group=" + groupID.toStdString() +
                           "&path=" + QUrl::toPercentEncoding(app, "/").toStdString());
        }
        const auto start = Clock::now();
        bool sent = true;
        for (const std::string& url : urls)
            sent = sent && send(url);
        // Answered only once the program has finished the last add.
        sent = sent && send("corvella://none");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!sent) {
            state.SkipWithError("an add was not taken");
            return;
        }
        state.SetIterationTime(seconds);
        perAdd.push_back(seconds * 1000 / kAdds);
    }
    state.counters["add_ms"] = median(perAdd);
    state.counters["apps_at_end"] = size + added;
}
BENCHMARK(BM_AddAppsToAShownGroup)
    ->Arg(50)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A click on a desktop entry's tile in the group's panel until the entry's program runs (its
// first write to a FIFO), against the floor: posix_spawn of the same command until the same
// write. The panel is shown before each click, unmeasured; both halves run in the same iteration.
class StartSignal {
  public:
    explicit StartSignal(const QString& path) : fifo(QFile::encodeName(path)) {
        mkfifo(fifo.constData(), 0600);
        // Opened for writing too, so reads wait for data instead of seeing an end of file.
        reader = open(fifo.constData(), O_RDWR | O_CLOEXEC);
    }
    ~StartSignal() {
        if (reader >= 0)
            close(reader);
    }
    StartSignal(const StartSignal&) = delete;
    StartSignal& operator=(const StartSignal&) = delete;

    bool ready() const { return reader >= 0; }
    // Waits for the program's byte; false when none came in time.
    bool started() const {
        pollfd wait{reader, POLLIN, 0};
        char byte = 0;
        return poll(&wait, 1, kTimeoutMs) == 1 && read(reader, &byte, 1) == 1;
    }

    const QByteArray fifo;

  private:
    int reader = -1;
};

void BM_TileClickOpensDesktopEntry(benchmark::State& state) {
    Session session;
    if (!session.ready()) {
        state.SkipWithError("no private X server");
        return;
    }
    const StartSignal startSignal(session.file(QStringLiteral("started")));
    const QString entry = session.file(QStringLiteral("Entries/signal.desktop"));
    QDir().mkpath(session.file(QStringLiteral("Entries")));
    QFile file(entry);
    if (!startSignal.ready() || !file.open(QIODevice::WriteOnly) ||
        file.write("[Desktop Entry]\nType=Application\nName=Signal\nExec=" CORVELLA_BENCH_SIGNAL
                   " " +
                   startSignal.fifo + '\n') < 0) {
        state.SkipWithError("could not lay out the entry and its FIFO");
        return;
    }
    file.close();
    if (!session.create(QStringLiteral("Entries"), {entry}) || !session.markFirstRunDone() ||
        !session.start()) {
        state.SkipWithError("could not create the group or start the program");
        return;
    }
    const std::string show =
        showUrl(kPointerX, kPointerY, session.groups()[QStringLiteral("Entries")]);
    // The middle of the first tile's icon: the group view's padding, then the name row, inside
    // the tile its padding and half the icon.
    const QPoint iconMiddle(14 + 39, 14 + 22 + 10 + 6 + 28);

    // Shows the panel, clicks the tile, and returns the seconds from the click until the
    // program's byte; the panel is closed afterwards if the open left it up.
    const auto clickTile = [&] {
        session.x().drain();
        if (run({CORVELLA_PROGRAM, show}) != 0)
            return -1.0;
        const std::optional<xcb_window_t> window = session.x().waitForMap(session.programPid());
        if (!window)
            return -1.0;
        // Let the panel settle at its place and size before the hand reaches it.
        QThread::msleep(300);
        const QRect panel = session.x().frame(*window);
        const auto start = Clock::now();
        session.x().click(panel.topLeft() + iconMiddle);
        const bool ran = startSignal.started();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!session.x().waitForUnmap(*window, 1000) && !session.closePanel(*window))
            return -1.0;
        QThread::msleep(300);
        return ran ? seconds : -1.0;
    };
    const auto spawnFloor = [&] {
        char* argv[] = {const_cast<char*>(CORVELLA_BENCH_SIGNAL),
                        const_cast<char*>(startSignal.fifo.constData()), nullptr};
        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            return -1.0;
        const bool ran = startSignal.started();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return finish(pid) == 0 && ran ? seconds : -1.0;
    };

    measureAgainstFloor(state, "tile_click", clickTile, spawnFloor,
                        "a click on the tile did not start the entry's program");
    state.counters["escape_misses"] = session.escapeMisses;
}
BENCHMARK(BM_TileClickOpensDesktopEntry)
    ->UseManualTime()
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond);

// A line of /proc/<pid>/status in megabytes, as "VmRSS".
double statusMegabytes(pid_t pid, const QByteArray& key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// A session with 50 groups of 3 apps each and the program started; false with the benchmark
// skipped when a step failed.
bool startWith50Groups(benchmark::State& state, Session& session,
                       std::map<QString, QString>& groups) {
    constexpr int kGroups = 50;
    constexpr int kAppsPerGroup = 3;
    if (!session.ready()) {
        state.SkipWithError("no private X server");
        return false;
    }
    for (int group = 0; group < kGroups; ++group) {
        QStringList apps;
        for (int app = 0; app < kAppsPerGroup; ++app)
            apps << session.makeApp(QStringLiteral("App %1-%2").arg(group).arg(app), group + app);
        if (!session.create(QStringLiteral("Group %1").arg(group, 2, 10, QLatin1Char('0')), apps)) {
            state.SkipWithError("could not create a group");
            return false;
        }
    }
    groups = session.groups();
    if (groups.size() != kGroups || !session.start()) {
        state.SkipWithError("the groups were not stored or the program did not start");
        return false;
    }
    return true;
}

// Shows each group's panel once, in order, closing each with Escape; false with the benchmark
// skipped when one was not shown or closed.
bool showEachGroup(benchmark::State& state, Session& session,
                   const std::map<QString, QString>& groups, QSize& lastPanel) {
    int x = 40;
    for (const auto& [name, id] : groups) {
        const std::string url =
            "corvella://show?x=" + std::to_string(x) + "&y=0&group=" + id.toStdString();
        x += 27;
        session.x().drain();
        if (run({CORVELLA_PROGRAM, url}) != 0) {
            state.SkipWithError("a show was not handed over");
            return false;
        }
        const std::optional<xcb_window_t> window = session.x().waitForMap(session.programPid());
        if (!window) {
            state.SkipWithError(("no panel for " + name.toStdString()).c_str());
            return false;
        }
        lastPanel = session.x().size(*window);
        if (!session.closePanel(*window)) {
            state.SkipWithError(("Escape did not close " + name.toStdString()).c_str());
            return false;
        }
    }
    return true;
}

// Resident megabytes once the program has settled after the last close.
double settledRss(const Session& session) {
    QThread::msleep(500);
    return statusMegabytes(session.programPid(), "VmRSS");
}

// Resident megabytes once the program has finished starting: its socket comes up before the
// status item, the Dock and the libraries they load, which still add most of a megabyte in every
// 100 ms for a second or so. Level means no change over 500 ms.
double startedRss(const Session& session) {
    double last = statusMegabytes(session.programPid(), "VmRSS");
    for (int wait = 0; wait < 20; ++wait) {
        QThread::msleep(500);
        const double now = statusMegabytes(session.programPid(), "VmRSS");
        if (std::abs(now - last) < 0.05)
            return now;
        last = now;
    }
    return last;
}

void BM_ProgramMemoryWith50Groups(benchmark::State& state) {
    Session session;
    std::map<QString, QString> groups;
    if (!startWith50Groups(state, session, groups))
        return;
    // At the socket, as earlier runs reported it, and once the start has settled.
    const double socketMB = statusMegabytes(session.programPid(), "VmRSS");
    const double startMB = startedRss(session);
    const double startAnonMB = statusMegabytes(session.programPid(), "RssAnon");

    QSize lastPanel;
    for (auto _ : state) {
        if (!showEachGroup(state, session, groups, lastPanel))
            return;
    }
    state.counters["rss_MB"] = settledRss(session);
    // Heap and other private memory, apart from the pages of mapped files (libraries, fonts).
    state.counters["rss_anon_MB"] = statusMegabytes(session.programPid(), "RssAnon");
    state.counters["rss_anon_at_start_MB"] = startAnonMB;
    state.counters["peak_rss_MB"] = statusMegabytes(session.programPid(), "VmHWM");
    state.counters["rss_at_start_MB"] = startMB;
    state.counters["rss_at_socket_MB"] = socketMB;
    state.counters["escape_misses"] = session.escapeMisses;
    state.counters["focus_misses"] = session.focusMisses;
    state.counters["panel_w"] = lastPanel.width();
    state.counters["panel_h"] = lastPanel.height();
}
BENCHMARK(BM_ProgramMemoryWith50Groups)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same program through 1,000 shows (the 50 groups 20 times over): resident memory at the
// start, after the first 50, after 350 and after all 1,000; a bounded program stays level after
// the first round.
void BM_ProgramMemoryOver1000Shows(benchmark::State& state) {
    constexpr int kRounds = 20;
    Session session;
    std::map<QString, QString> groups;
    if (!startWith50Groups(state, session, groups))
        return;
    const double startMB = startedRss(session);
    double after50 = 0;
    double after350 = 0;
    QSize lastPanel;
    for (auto _ : state) {
        for (int round = 1; round <= kRounds; ++round) {
            if (!showEachGroup(state, session, groups, lastPanel))
                return;
            if (round == 1)
                after50 = settledRss(session);
            else if (round == 7)
                after350 = settledRss(session);
        }
    }
    const double after1000 = settledRss(session);
    state.counters["rss_at_start_MB"] = startMB;
    state.counters["rss_after_50_MB"] = after50;
    state.counters["rss_after_350_MB"] = after350;
    state.counters["rss_after_1000_MB"] = after1000;
    state.counters["peak_rss_MB"] = statusMegabytes(session.programPid(), "VmHWM");
    state.counters["escape_misses"] = session.escapeMisses;
    std::printf(
        "rss: start %.1f MB, after 50 shows %.1f MB, after 350 %.1f MB, after 1000 %.1f MB\n",
        startMB, after50, after350, after1000);
}
BENCHMARK(BM_ProgramMemoryOver1000Shows)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

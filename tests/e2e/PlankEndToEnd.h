#pragma once

// The fixture of the end-to-end tests through Plank: a real Plank under openbox, on a private
// session bus with its settings in dconf in the test home, holding a few pinned desktop entries,
// beside the menu-bar program set to use it. Plank's settings are written before it starts, as
// it reads its position only then.
#include "Printers.h"
#include "e2e/PanelEndToEnd.h"
#include "model/GroupNames.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>

inline const QString kPlankSchema =
    QStringLiteral("net.launchpad.plank.dock.settings:/net/launchpad/plank/docks/dock1/");
inline const QString kXtermEntry = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
// Plank's window grows by this much along the dock for each 48-point icon.
inline constexpr int kPlankIconPitch = 60;

// A desktop entry the test pins in Plank, its icon one colour the panel cannot show by chance.
struct PinnedEntry {
    QString id;
    QColor colour;
};
inline const PinnedEntry kRedEntry{QStringLiteral("corvella-e2e-red"), QColor(0xd8, 0x1b, 0x60)};
inline const PinnedEntry kGreenEntry{QStringLiteral("corvella-e2e-green"),
                                     QColor(0x1b, 0xd8, 0x60)};

// Where Plank says an icon is: its centre along the dock, just outside the dock across it.
struct HoverPosition {
    QPoint point;
    int dockPosition = -1;
};

// The screen edge Plank lies along, as its `position` setting names it.
struct PlankSide {
    QString position;
};

inline void PrintTo(const PlankSide& side, std::ostream* out) {
    *out << side.position.toStdString();
}

inline std::string plankSideName(const ::testing::TestParamInfo<PlankSide>& info) {
    return info.param.position.toStdString();
}

class ThroughPlank : public PanelEndToEnd, public ::testing::WithParamInterface<PlankSide> {
  protected:
    bool horizontal() const { return GetParam().position == QLatin1String("bottom"); }

    void arrangeScreens() override {
        for (const char* tool :
             {"/usr/bin/plank", "/usr/bin/openbox", "/usr/bin/gsettings", "/usr/bin/gdbus"}) {
            if (!QFileInfo::exists(QLatin1String(tool)))
                GTEST_SKIP() << tool << " is not installed";
        }
        // Our programs see the system's data folder after the home's, as a desktop session
        // does: Plank's settings schema and xterm's entry live there.
        const QString dataDirs =
            home.file(QStringLiteral(".system-share")) + QStringLiteral(":/usr/share");
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), dataDirs);
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs));
        startBus();
        if (HasFatalFailure())
            return;
        startOpenbox(windowManager);
        if (HasFatalFailure())
            return;

        gsettings(
            {QStringLiteral("set"), kPlankSchema, QStringLiteral("position"), GetParam().position});
        // An intelligent hide would move the window away whenever a window touches it.
        gsettings({QStringLiteral("set"), kPlankSchema, QStringLiteral("hide-mode"),
                   QStringLiteral("none")});
        pin(QStringLiteral("debian-xterm"), kXtermEntry);
        for (const PinnedEntry& entry : {kRedEntry, kGreenEntry}) {
            const QString data = home.file(QStringLiteral(".local/share"));
            QImage square(64, 64, QImage::Format_ARGB32);
            square.fill(entry.colour);
            QDir().mkpath(data + QStringLiteral("/icons"));
            ASSERT_TRUE(square.save(data + QStringLiteral("/icons/%1.png").arg(entry.id)));
            const QString path = entryPath(entry.id);
            writeAll(path, "[Desktop Entry]\nType=Application\nName=" + entry.id.toUtf8() +
                               "\nExec=true\nIcon=" + entry.id.toUtf8() + '\n');
            pin(entry.id, path);
        }
        gsettings({QStringLiteral("set"), kPlankSchema, QStringLiteral("dock-items"),
                   QStringLiteral("['debian-xterm.dockitem', 'corvella-e2e-red.dockitem', "
                                  "'corvella-e2e-green.dockitem']")});

        int status = -1;
        const QString said = output({QStringLiteral("--dock"), QStringLiteral("plank")}, &status);
        ASSERT_EQ(status, 0) << said.toStdString();
        EXPECT_EQ(said, QStringLiteral("Dock: Plank\n"));

        startPlank();
    }

    void startBus() {
        const QString socket = home.file(QStringLiteral("bus"));
        // dconf, started by the bus, keeps the settings in the test home.
        bus.setProcessEnvironment(thirdPartyEnvironment(environment));
        bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bus.start(QStringLiteral("/usr/bin/dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--address=unix:path=") + socket});
        ASSERT_TRUE(bus.waitForStarted(5000));
        for (QDeadlineTimer deadline(10000); !QFileInfo::exists(socket); QThread::msleep(20)) {
            ASSERT_TRUE(stillRunning(bus)) << "the session bus ended";
            ASSERT_FALSE(deadline.hasExpired()) << "the session bus never listened";
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + socket);
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    }

    // Plank, with its window on screen and the pinned entries in it.
    void startPlank() {
        QProcessEnvironment plankEnvironment = thirdPartyEnvironment(environment);
        // No accessibility bus of its own beside the test's.
        plankEnvironment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        plank.setProcessEnvironment(plankEnvironment);
        plank.setProcessChannelMode(QProcess::MergedChannels);
        plank.start(QStringLiteral("/usr/bin/plank"), {});
        ASSERT_TRUE(plank.waitForStarted(5000));
        for (QDeadlineTimer deadline(20000);; QThread::msleep(50)) {
            ASSERT_TRUE(stillRunning(plank)) << "plank ended: " << plank.readAll().toStdString();
            // Plank slides its window in from the edge when it starts.
            plankAtStart = plankWindow();
            if (plankAtStart && restsOnEdge(*plankAtStart) &&
                persistentApplications().count(QStringLiteral("file://")) == 3)
                break;
            ASSERT_FALSE(deadline.hasExpired()) << "plank never showed its pinned entries";
        }
    }

    void TearDown() override {
        if (!IsSkipped() && plank.state() != QProcess::NotRunning) {
            EXPECT_TRUE(stillRunning(plank)) << "plank ended: " << plank.readAll().toStdString();
        }
        PanelEndToEnd::TearDown();
        // The bus last: dconf and what it started end with it.
        for (QProcess* process : {&plank, &windowManager, &bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // A third-party tool on the test's bus; its standard output, trimmed.
    QString tool(const QString& executable, const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(thirdPartyEnvironment(environment));
        process.start(executable, args);
        EXPECT_TRUE(process.waitForFinished(10000)) << executable.toStdString();
        EXPECT_EQ(process.exitCode(), 0)
            << executable.toStdString() << ' ' << args.join(QLatin1Char(' ')).toStdString() << ": "
            << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString gsettings(const QStringList& args) {
        return tool(QStringLiteral("/usr/bin/gsettings"), args);
    }
    QString dockItems() {
        return gsettings({QStringLiteral("get"), kPlankSchema, QStringLiteral("dock-items")});
    }
    QString plankCall(const QString& method, const QStringList& args = {}) {
        return tool(QStringLiteral("/usr/bin/gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                QStringLiteral("--dest"), QStringLiteral("net.launchpad.plank"),
                                QStringLiteral("--object-path"),
                                QStringLiteral("/net/launchpad/plank/dock1"),
                                QStringLiteral("--method"),
                                QStringLiteral("net.launchpad.plank.Items.") + method} +
                        args);
    }
    // As gdbus prints it: "(['file:///…', …],)".
    QString persistentApplications() {
        return plankCall(QStringLiteral("GetPersistentApplications"));
    }
    // Plank's list once it holds `count` entries (it reads a new dockitem a moment after the
    // file comes), or as it stands when it never does.
    QString persistentApplicationsOf(int count) {
        QString applications = persistentApplications();
        for (QDeadlineTimer deadline(10000);
             applications.count(QStringLiteral("file://")) != count && !deadline.hasExpired();
             QThread::msleep(50))
            applications = persistentApplications();
        return applications;
    }
    std::optional<HoverPosition> hoverPosition(const QString& uri) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^\\((-?\\d+), (-?\\d+), (\\d+), (true|false)\\)$"))
                .match(plankCall(QStringLiteral("GetHoverPosition"), {uri}));
        if (!match.hasMatch() || match.captured(4) != QLatin1String("true"))
            return std::nullopt;
        return HoverPosition{QPoint(match.captured(1).toInt(), match.captured(2).toInt()),
                             match.captured(3).toInt()};
    }

    // Our command line's standard output, and its exit status in `status`.
    QString output(const QStringList& args, int* status) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(kProgram, args);
        *status = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
                      ? process.exitCode()
                      : -1;
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }

    std::optional<QRect> plankWindow() const { return windows->dockWindowOf(plank.processId()); }
    // Plank's window once it is `length` long along the dock, or the last one seen.
    std::optional<QRect> plankWindowAlong(int length) const {
        std::optional<QRect> seen;
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(20)) {
            seen = plankWindow();
            if (seen && along(*seen) == length)
                break;
        }
        return seen;
    }
    bool restsOnEdge(const QRect& window) const {
        return horizontal() ? window.bottom() == kHeight - 1 : window.left() == 0;
    }
    int along(const QRect& window) const { return horizontal() ? window.width() : window.height(); }

    QString launchers() const { return home.file(QStringLiteral(".config/plank/dock1/launchers")); }
    QString entryPath(const QString& id) const {
        return home.file(QStringLiteral(".local/share/applications/%1.desktop").arg(id));
    }
    QString groupBundleID() const { return GroupNames::bundleID(groupID); }
    QString groupEntry() const { return entryPath(groupBundleID()); }
    QString groupDockItem() const {
        return launchers() + QLatin1Char('/') + groupBundleID() + QStringLiteral(".dockitem");
    }
    QStringList dockItemFiles() const {
        return QDir(launchers()).entryList({QStringLiteral("*.dockitem")}, QDir::Files, QDir::Name);
    }

    // Pins a desktop entry in Plank as Plank itself does: its dockitem in the launchers folder.
    void pin(const QString& name, const QString& entry) {
        writeAll(launchers() + QLatin1Char('/') + name + QStringLiteral(".dockitem"),
                 "[PlankDockItemPreferences]\nLauncher=file://" + QFile::encodeName(entry) + '\n');
    }

    // Waits until the file is there (or, with `present` false, gone).
    static bool fileComes(const QString& path, bool present = true) {
        for (QDeadlineTimer deadline(10000);; QThread::msleep(20)) {
            if (QFileInfo::exists(path) == present)
                return true;
            if (deadline.hasExpired())
                return false;
        }
    }

    // The point a hand clicks for the icon Plank places at `hover`: the icon's centre along the
    // dock, the middle of Plank's window across it.
    QPoint iconPoint(const HoverPosition& hover, const QRect& window) const {
        return horizontal() ? QPoint(hover.point.x(), window.center().y())
                            : QPoint(window.center().x(), hover.point.y());
    }
    void click(QPoint point) {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                 QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The middle of the area of the screen that shows exactly this colour inside `area`.
    static std::optional<QPoint> colourCentre(const QImage& screen, const QRect& area,
                                              const QColor& colour) {
        QRect found;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (QColor(screen.pixel(x, y)) == colour)
                    found |= QRect(x, y, 1, 1);
        return found.isNull() ? std::nullopt : std::optional(found.center());
    }

    // The whole screen, with the pointer moved off Plank first so its tooltip is gone.
    void savePicture(const QString& name) {
        xdotool({QStringLiteral("mousemove"), QString::number(kWidth - 5), QStringLiteral("5")});
        QThread::msleep(600);
        const QImage screen = windows->grab();
        ASSERT_FALSE(screen.isNull());
        QDir().mkpath(QStringLiteral(CORVELLA_PICTURES));
        ASSERT_TRUE(screen.save(QStringLiteral(CORVELLA_PICTURES "/%1.png").arg(name)));
    }

    QProcess bus;
    QProcess windowManager;
    QProcess plank;
    // Plank's window with the pinned entries only.
    std::optional<QRect> plankAtStart;
};

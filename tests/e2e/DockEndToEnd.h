#pragma once

// The fixture of the end-to-end tests through the Dock: the stand-in Dock (under its supervisor,
// as the session keeps it) beside the menu-bar program, optionally under a window manager, with
// the Dock's tiles found from the list it keeps on its window.
#include "dock/DockPrefs.h"
#include "e2e/PanelEndToEnd.h"
#include "platform/PreferencesDomain.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline const QString kHelpers = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Helpers");

inline QString picturePath(const QString& name) {
    QDir().mkpath(QStringLiteral(CORVELLA_PICTURES));
    return QStringLiteral(CORVELLA_PICTURES "/%1.png").arg(name);
}

// How the desktop is set up around the Dock.
struct Desktop {
    QString windowManager; // "none" or "openbox"
    QString orientation;   // the Dock's edge, as its preferences name it
};

inline void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.windowManager.toStdString() << ' ' << desktop.orientation.toStdString();
}

inline std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return (info.param.windowManager + QLatin1Char('_') + info.param.orientation).toStdString();
}

class ThroughTheDock : public PanelEndToEnd, public ::testing::WithParamInterface<Desktop> {
  protected:
    void arrangeScreens() override {
        if (GetParam().windowManager == QLatin1String("openbox")) {
            if (!QFileInfo::exists(QStringLiteral("/usr/bin/openbox")))
                GTEST_SKIP() << "openbox is not installed";
            startOpenbox(windowManager);
            if (HasFatalFailure())
                return;
        }
        if (GetParam().orientation != QLatin1String("bottom")) {
            PreferencesDomain& dock = PreferencesDomain::named(DockPrefs::domain);
            dock.setValue(QStringLiteral("orientation"), Plist::string(GetParam().orientation));
            dock.synchronize();
        }
        startDock();
    }

    // The Dock, kept running by its supervisor as the session keeps it.
    void startDock() {
        supervisor.setProcessEnvironment(environment);
        supervisor.start(kHelpers + QStringLiteral("/dock-supervisor"), {});
        ASSERT_TRUE(supervisor.waitForStarted(5000));
    }
    // Ends the supervisor, which ends the Dock first.
    void stopDock() {
        supervisor.terminate();
        ASSERT_TRUE(supervisor.waitForFinished(10000));
    }

    void TearDown() override {
        // A window manager that ended early leaves the test running without one.
        if (GetParam().windowManager == QLatin1String("openbox") && !IsSkipped()) {
            EXPECT_TRUE(stillRunning(windowManager))
                << "openbox ended: " << windowManager.readAll().toStdString();
        }
        PanelEndToEnd::TearDown();
        for (QProcess* process : {&supervisor, &windowManager}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // The visible frame is what the work area leaves, in the program's coordinates.
    QList<Screens::Screen> screens() const override {
        const Rect frame{0, 0, kWidth, kHeight};
        const std::optional<QRect> area = windows->workArea();
        if (!area)
            return {{frame, frame}};
        const Rect visible{double(area->x()), double(kHeight - area->y() - area->height()),
                           double(area->width()), double(area->height())};
        return {{frame, visible}};
    }
    PanelPlacement::DockGeometry dockGeometry() const override {
        PanelPlacement::DockGeometry dock;
        dock.orientation = GetParam().orientation;
        return dock;
    }

    // Where the Dock shows the tile of the bundle whose path ends so, in X's coordinates, once
    // its window is on screen (under a window manager the Dock names its tiles before the window
    // manager has mapped its window, and a click there would reach nothing).
    std::optional<QRect> tile(const QString& bundleSuffix, int timeoutMs = 10000) const {
        for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); QThread::msleep(50)) {
            const QByteArray tiles =
                windows->propertyOfViewableWindow(QStringLiteral("_CORVELLA_DOCK_TILES"));
            for (const QByteArray& line : tiles.split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() != 2 || !QString::fromUtf8(fields[1]).endsWith(bundleSuffix))
                    continue;
                const QList<QByteArray> numbers = fields[0].split(' ');
                if (numbers.size() == 4)
                    return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(),
                                 numbers[3].toInt());
            }
        }
        return std::nullopt;
    }

    // Whether the work area comes to leave out the Dock's strip, where the tile lies (or, with
    // `reserved` false, to take it in again).
    bool stripReserved(const QRect& tile, bool reserved = true) const {
        for (QDeadlineTimer deadline(10000);; QThread::msleep(20)) {
            const std::optional<QRect> area = windows->workArea();
            if (reserved == (area && !area->intersects(tile)))
                return true;
            if (deadline.hasExpired())
                return false;
        }
    }

    // The panel's frame once it is the expected one, or the last one seen.
    std::optional<QRect> panelSettlesAt(const QRect& expected) const {
        std::optional<QRect> seen;
        for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QThread::msleep(20)) {
            const QList<QRect> shown = windows->mappedWindowsOf(program.processId());
            seen = shown.size() == 1 ? std::optional(shown.first()) : std::nullopt;
            if (seen == expected)
                break;
        }
        return seen;
    }

    // Clicks the middle of the tile once the Dock is steady: on screen with its strip reserved,
    // and the panel, when one is up, at the frame the program gives it for that Dock. A restart
    // of the Dock (after any change of its tiles) takes it away for a moment, and a click then
    // would reach nothing, or a panel placed over the strip it gave back. The anchor the
    // launcher reports, in the program's coordinates.
    Point click(const QRect& tile, const std::optional<QRect>& panelAt = std::nullopt) {
        EXPECT_TRUE(windows->waitForProperty(QStringLiteral("_CORVELLA_DOCK_TILES")))
            << "the Dock is not on screen";
        EXPECT_TRUE(stripReserved(tile)) << "the Dock's strip is not reserved";
        if (panelAt) {
            EXPECT_EQ(panelSettlesAt(*panelAt), *panelAt);
        }
        const QPoint centre = tile.center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
        return {double(centre.x()), double(kHeight - centre.y())};
    }

    // Drags the file from another program's window onto the tile as a hand does, until `done`
    // says the drop took effect (or three drags were made). A drag made of synthesised events can
    // lose the race with the drop protocol's replies on a busy machine (the release comes before
    // the Dock's answer to the last move); a hand would simply drag again, and so does the test.
    void dragOnto(const QRect& target, const QString& file, const std::function<bool()>& done) {
        // A window of another program that starts a drag of the file when pressed, at 100,100.
        QProcess source;
        source.setProcessEnvironment(environment);
        source.start(QStringLiteral(CORVELLA_DRAG_SOURCE), {file});
        ASSERT_TRUE(source.waitForStarted(5000));
        ASSERT_TRUE(source.waitForReadyRead(5000));
        ASSERT_EQ(source.readLine().trimmed(), "ready");
        ASSERT_TRUE(windows->waitForWindowOf(source.processId()));

        // Press, travel in steps, rest over the tile, release.
        QStringList drag{QStringLiteral("mousemove"), QStringLiteral("200"),
                         QStringLiteral("150"),       QStringLiteral("mousedown"),
                         QStringLiteral("1"),         QStringLiteral("sleep"),
                         QStringLiteral("0.3")};
        const QPoint centre = target.center();
        for (int step = 1; step <= 8; ++step)
            drag << QStringLiteral("mousemove")
                 << QString::number(200 + (centre.x() - 200) * step / 8)
                 << QString::number(150 + (centre.y() - 150) * step / 8) << QStringLiteral("sleep")
                 << QStringLiteral("0.1");
        // Rest on the tile with the small moves a hand makes, so the Dock has seen the drag over
        // it.
        for (const int nudge : {2, -2, 0})
            drag << QStringLiteral("mousemove") << QString::number(centre.x() + nudge)
                 << QString::number(centre.y() + nudge) << QStringLiteral("sleep")
                 << QStringLiteral("0.15");
        drag << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
             << QStringLiteral("1");
        for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
            // As for a click, the Dock must be there to take the drop.
            ASSERT_TRUE(windows->waitForProperty(QStringLiteral("_CORVELLA_DOCK_TILES")));
            ASSERT_TRUE(stripReserved(target));
            xdotool(drag);
            ASSERT_TRUE(source.waitForReadyRead(5000));
            source.readLine();
            for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && !done();)
                QThread::msleep(50);
        }
        source.kill();
        source.waitForFinished(5000);
    }

    void savePicture(const QString& name) {
        const QImage screen = windows->grab();
        ASSERT_FALSE(screen.isNull());
        ASSERT_TRUE(screen.save(picturePath(name)));
    }

    QProcess windowManager;
    QProcess supervisor;
};

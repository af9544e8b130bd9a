// The whole loop as a user meets it: the stand-in Dock (under its supervisor, as the session
// keeps it) beside the menu-bar program, a group made on the command line, and clicks and drops
// on its Dock tile, under a bare X server and under a window manager that honours the Dock's
// strip.
#include "dock/DockPrefs.h"
#include "e2e/PanelEndToEnd.h"
#include "platform/PreferencesDomain.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kHelpers = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Helpers");

QString picturePath(const QString& name) {
    QDir().mkpath(QStringLiteral(CORVELLA_PICTURES));
    return QStringLiteral(CORVELLA_PICTURES "/%1.png").arg(name);
}

// How the desktop is set up around the Dock.
struct Desktop {
    QString windowManager; // "none" or "openbox"
    QString orientation;   // the Dock's edge, as its preferences name it
};

void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.windowManager.toStdString() << ' ' << desktop.orientation.toStdString();
}

std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return (info.param.windowManager + QLatin1Char('_') + info.param.orientation).toStdString();
}

class ThroughTheDock : public PanelEndToEnd, public ::testing::WithParamInterface<Desktop> {
  protected:
    void arrangeScreens() override {
        if (GetParam().windowManager == QLatin1String("openbox")) {
            if (!QFileInfo::exists(QStringLiteral("/usr/bin/openbox")))
                GTEST_SKIP() << "openbox is not installed";
            windowManager.setProcessEnvironment(thirdPartyEnvironment(environment));
            // It says why it ends on its standard output.
            windowManager.setProcessChannelMode(QProcess::MergedChannels);
            windowManager.start(QStringLiteral("/usr/bin/openbox"),
                                {QStringLiteral("--sm-disable")});
            ASSERT_TRUE(windowManager.waitForStarted(5000));
            for (QDeadlineTimer deadline(10000);
                 windows->propertyOfAnyWindow(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty();
                 QThread::msleep(20)) {
                ASSERT_TRUE(stillRunning(windowManager))
                    << "openbox ended: " << windowManager.readAll().toStdString();
                ASSERT_FALSE(deadline.hasExpired()) << "openbox never took the screen";
            }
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
    // and the panel, when one is up, at the frame the program gives it for that Dock. Every
    // "killall Dock" on this machine (another test's, another program's) restarts this test's
    // Dock as well, and a click while it is away would reach nothing, or a panel placed over the
    // strip it gave back. The anchor the launcher reports, in the program's coordinates.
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

    void savePicture(const QString& name) {
        const QImage screen = windows->grab();
        ASSERT_FALSE(screen.isNull());
        ASSERT_TRUE(screen.save(picturePath(name)));
    }

    QProcess windowManager;
    QProcess supervisor;
};

TEST_P(ThroughTheDock, AClickOnTheGroupsTileShowsThePanelBesideItAndASecondClickClosesIt) {
    const std::optional<QRect> work = tile(QStringLiteral("/Work.app"));
    ASSERT_TRUE(work) << "the Dock never showed the group made on the command line";
    ASSERT_TRUE(stripReserved(*work)) << "the Dock's strip is not reserved";

    const Point anchor = click(*work);
    const auto shown = panel();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(stripReserved(*work));
    const QRect expected = expectedFrame(shown->size(), anchor);
    EXPECT_EQ(panelSettlesAt(expected), expected);
    if (GetParam().orientation == QLatin1String("left"))
        EXPECT_GE(expected.left(), work->right() + 12);
    else if (GetParam().orientation == QLatin1String("right"))
        EXPECT_LE(expected.right(), work->left() - 12);
    else
        EXPECT_LE(expected.bottom(), work->top() - 12);
    savePicture(
        QStringLiteral("dock-%1-%2-panel").arg(GetParam().windowManager, GetParam().orientation));

    // The click closes the panel, and the show its launcher sends a moment later is ignored.
    click(*work, expected);
    EXPECT_TRUE(panelGone());
    QThread::msleep(1200);
    EXPECT_TRUE(windows->mappedWindowsOf(program.processId()).isEmpty());
}

// The Dock goes away for a moment (as after each change of its tiles), and a panel shown
// meanwhile beside its icon lies over the strip it gave back. When the Dock is back, the panel
// moves clear of it, so a click on the icon reaches the Dock and closes the panel as any click
// elsewhere does, rather than landing on the panel.
TEST_P(ThroughTheDock, APanelShownWhileTheDockRestartsMovesClearOfItWhenItIsBack) {
    const std::optional<QRect> work = tile(QStringLiteral("/Work.app"));
    ASSERT_TRUE(work);
    ASSERT_TRUE(stripReserved(*work));
    stopDock();
    ASSERT_TRUE(stripReserved(*work, false)) << "the Dock's strip stayed reserved";
    const QPoint centre = work->center();
    const Point anchor{double(centre.x()), double(kHeight - centre.y())};
    deliver(showUrl(centre.x(), kHeight - centre.y()));
    const auto shown = panel();
    ASSERT_TRUE(shown);
    const QRect overStrip = expectedFrame(shown->size(), anchor);
    EXPECT_TRUE(overStrip.intersects(*work));
    EXPECT_EQ(panelSettlesAt(overStrip), overStrip);

    startDock();
    ASSERT_TRUE(tile(QStringLiteral("/Work.app")));
    ASSERT_TRUE(stripReserved(*work));
    const QRect clear = expectedFrame(shown->size(), anchor);
    EXPECT_FALSE(clear.intersects(*work));
    EXPECT_EQ(panelSettlesAt(clear), clear);

    click(*work, clear);
    EXPECT_TRUE(panelGone());
    QThread::msleep(1200);
    EXPECT_TRUE(windows->mappedWindowsOf(program.processId()).isEmpty());
}

TEST_P(ThroughTheDock, AnAppDraggedOntoTheGroupsTileJoinsItAndShowsIt) {
    const std::optional<QRect> work = tile(QStringLiteral("/Work.app"));
    ASSERT_TRUE(work);
    // A window of another program that starts a drag of app B when pressed, at 100,100.
    QProcess source;
    source.setProcessEnvironment(environment);
    source.start(QStringLiteral(CORVELLA_DRAG_SOURCE), {appB});
    ASSERT_TRUE(source.waitForStarted(5000));
    ASSERT_TRUE(source.waitForReadyRead(5000));
    ASSERT_EQ(source.readLine().trimmed(), "ready");
    ASSERT_TRUE(windows->waitForWindowOf(source.processId()));

    // A hand's drag: press, travel in steps, rest over the tile, release.
    QStringList drag{QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"),
                     QStringLiteral("mousedown"), QStringLiteral("1"),   QStringLiteral("sleep"),
                     QStringLiteral("0.3")};
    const QPoint target = work->center();
    for (int step = 1; step <= 8; ++step)
        drag << QStringLiteral("mousemove") << QString::number(200 + (target.x() - 200) * step / 8)
             << QString::number(150 + (target.y() - 150) * step / 8) << QStringLiteral("sleep")
             << QStringLiteral("0.1");
    // Rest on the tile with the small moves a hand makes, so the Dock has seen the drag over it.
    for (const int nudge : {2, -2, 0})
        drag << QStringLiteral("mousemove") << QString::number(target.x() + nudge)
             << QString::number(target.y() + nudge) << QStringLiteral("sleep")
             << QStringLiteral("0.15");
    drag << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    // A drag made of synthesised events can lose the race with the drop protocol's replies on a
    // busy machine (the release comes before the Dock's answer to the last move); a hand would
    // simply drag again, and so does the test, at most three times.
    const auto added = [&] {
        return QJsonDocument::fromJson(readAll(groupsFile()))
            .array()[0][QStringLiteral("apps")]
            .toArray()
            .contains(appB);
    };
    for (int attempt = 0; attempt < 3 && !added(); ++attempt) {
        // As for a click, the Dock must be there to take the drop.
        ASSERT_TRUE(windows->waitForProperty(QStringLiteral("_CORVELLA_DOCK_TILES")));
        ASSERT_TRUE(stripReserved(*work));
        xdotool(drag);
        ASSERT_TRUE(source.waitForReadyRead(5000));
        source.readLine();
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && !added();)
            QThread::msleep(50);
    }
    ASSERT_TRUE(added()) << "the Dock said: " << supervisor.readAllStandardError().toStdString();
    // The add rewrites the group's launcher (its icon changed) before the panel shows: on a busy
    // machine that takes a few seconds.
    ASSERT_TRUE(windows->waitForWindowOf(program.processId(), 20000));
    source.kill();
    source.waitForFinished(5000);
    const QJsonArray groups = QJsonDocument::fromJson(readAll(groupsFile())).array();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0][QStringLiteral("apps")].toArray(), (QJsonArray{appA, appB}));
    savePicture(QStringLiteral("dock-%1-drop").arg(GetParam().windowManager));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ThroughTheDock,
    ::testing::Values(Desktop{QStringLiteral("none"), QStringLiteral("bottom")},
                      Desktop{QStringLiteral("openbox"), QStringLiteral("bottom")},
                      Desktop{QStringLiteral("none"), QStringLiteral("left")},
                      Desktop{QStringLiteral("openbox"), QStringLiteral("right")}),
    desktopName);

// A first start: the program puts the + button into the Dock and shows the new-group form once.
class ThePlusTile : public ThroughTheDock {
  protected:
    ThePlusTile() { firstRunDone = false; }
};

TEST_P(ThePlusTile, OpensTheNewGroupForm) {
    // The form the first run shows, closed by a click elsewhere.
    ASSERT_TRUE(panel());
    xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5"),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(panelGone());

    const std::optional<QRect> plus = tile(QStringLiteral("/New Group.app"));
    ASSERT_TRUE(plus) << "the first run did not put the + button into the Dock";
    QThread::msleep(1000);
    const Point anchor = click(*plus);
    const auto shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 300) << "not the new-group form";
    ASSERT_TRUE(stripReserved(*plus));
    const QRect expected = expectedFrame(shown->size(), anchor);
    EXPECT_EQ(panelSettlesAt(expected), expected);
    savePicture(QStringLiteral("dock-plus-new-group-form"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ThePlusTile,
                         ::testing::Values(Desktop{QStringLiteral("none"),
                                                   QStringLiteral("bottom")}),
                         desktopName);

} // namespace

// The real programs under a real X server: the menu-bar program running, later starts and a
// group's launcher handing it URLs, and the panel as the X server shows it, with clicks and keys
// from xdotool.
#include "e2e/PanelEndToEnd.h"
#include "dock/DockPrefs.h"
#include "model/GroupNames.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST_F(PanelEndToEnd, ShowPlacesThePanelAndClicksAndKeysCloseIt) {
    deliver(showUrl(640, 0));
    const auto shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, expectedFrame(shown->size(), {640, 0}));

    // A press, a drag of 6 points or more and a release elsewhere keep it. The pauses are a
    // hand's: the monitor reads the pointer when it sees each button event.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
             QStringLiteral("0.3"), QStringLiteral("mousemove"), QStringLiteral("130"),
             QStringLiteral("100"), QStringLiteral("sleep"), QStringLiteral("0.3"),
             QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(panelStays());

    // A click elsewhere closes it, and the show that the same click sends is ignored.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(panelGone());
    deliver(showUrl(640, 0));
    EXPECT_FALSE(panelStays());

    QThread::msleep(1000);
    deliver(showUrl(640, 0));
    ASSERT_TRUE(panel());
    pressEscape();
    EXPECT_TRUE(panelGone());
}

TEST_F(PanelEndToEnd, AFiveHundredAppGroupOpensInsideTheScreenAndScrolls) {
    QStringList create{QStringLiteral("--create"), QStringLiteral("Big")};
    for (int number = 1; number <= 500; ++number)
        create.append(makeAppBundle(home.file(QStringLiteral("Many")),
                                    QStringLiteral("App %1").arg(number, 3, 10, QLatin1Char('0'))));
    ASSERT_EQ(run(create), 0);
    QString bigID;
    for (const QJsonValue group : QJsonDocument::fromJson(readAll(groupsFile())).array()) {
        if (group.toObject().value(QLatin1String("name")).toString() == QLatin1String("Big"))
            bigID = group.toObject().value(QLatin1String("id")).toString();
    }
    ASSERT_FALSE(bigID.isEmpty());

    deliver(QStringLiteral("corvella://show?x=640&y=0&group=%1").arg(bigID));
    ASSERT_TRUE(panel());
    const auto shown = settledPanel();
    ASSERT_TRUE(shown);
    // As tall as the screen has room for (no window manager: the visible frame is the screen)
    // less the placement's margins, as wide as five columns, and inside the screen.
    EXPECT_EQ(*shown, QRect(640 - 434 / 2, 8, 434, kHeight - 16));
    const QImage top = windows->grab();
    QDir().mkpath(QStringLiteral(CORVELLA_PICTURES));
    top.save(QStringLiteral(CORVELLA_PICTURES "/big-group-top.png"));

    // The wheel over the grid scrolls it to its end; the header stays where it was.
    xdotool({QStringLiteral("mousemove"), QString::number(shown->center().x()),
             QString::number(shown->center().y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QStringLiteral("400"), QStringLiteral("--delay"),
             QStringLiteral("2"), QStringLiteral("5")});
    QThread::msleep(400);
    const QImage end = windows->grab();
    end.save(QStringLiteral(CORVELLA_PICTURES "/big-group-end.png"));
    const QRect header(shown->x() + 14, shown->y() + 14, shown->width() - 28, 22);
    const QRect grid(shown->x() + 14, shown->y() + 60, shown->width() - 28, shown->height() - 80);
    EXPECT_EQ(top.copy(header), end.copy(header));
    EXPECT_NE(top.copy(grid), end.copy(grid));

    // A tile dragged up to the top of the tiles and held there scrolls them back up.
    const QPoint from(shown->x() + 14 + 39, shown->y() + 400);
    const QPoint edge(from.x(), shown->y() + 14 + 22 + 10 + 8);
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int y = from.y() - 10; y > edge.y(); y -= 30)
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(y),
                 QStringLiteral("sleep"), QStringLiteral("0.05")});
    xdotool({QStringLiteral("mousemove"), QString::number(edge.x()), QString::number(edge.y()),
             QStringLiteral("sleep"), QStringLiteral("1")});
    const QImage dragged = windows->grab();
    dragged.save(QStringLiteral(CORVELLA_PICTURES "/big-group-drag-up.png"));
    // Let go outside the tiles' drop targets, over the header: nothing moves.
    xdotool({QStringLiteral("mousemove"), QString::number(shown->x() + 200),
             QString::number(shown->y() + 20), QStringLiteral("sleep"), QStringLiteral("0.2"),
             QStringLiteral("mouseup"), QStringLiteral("1")});
    // The tile's picture follows the pointer over the header's left end.
    const QRect controls = header.adjusted(header.width() / 2, 0, 0, 0);
    EXPECT_EQ(end.copy(controls), dragged.copy(controls));
    EXPECT_NE(end.copy(grid), dragged.copy(grid));
    QThread::msleep(300);
    const QByteArray stored = readAll(groupsFile());
    EXPECT_LT(stored.indexOf("App 475.app"), stored.indexOf("App 476.app"));
    EXPECT_LT(stored.indexOf("App 476.app"), stored.indexOf("App 477.app"));
}

TEST_F(PanelEndToEnd, AGroupsLauncherShowsThePanelAtThePointer) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("895")});
    const QString launcher = home.file(
        QStringLiteral("Applications/Corvella/Groups/Work.app/Contents/MacOS/CorvellaLauncher"));
    EXPECT_EQ(run({}, launcher), 0);
    const auto shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, expectedFrame(shown->size(), {300, 5}));
}

TEST_F(PanelEndToEnd, AddNewAndAMissingGroupShowThePanel) {
    deliver(QStringLiteral("corvella://add?x=700&y=0&group=%1&path=%2").arg(groupID, appB));
    ASSERT_TRUE(panel());
    EXPECT_TRUE(readAll(groupsFile()).contains("B.app"));
    pressEscape();
    ASSERT_TRUE(panelGone());

    // The new-group form's name field has the keyboard: Escape stays in it.
    deliver(QStringLiteral("corvella://new?x=700&y=0"));
    ASSERT_TRUE(panel());
    pressEscape();
    EXPECT_TRUE(panelStays());
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(panelGone());

    deliver(QStringLiteral("corvella://show?x=700&y=0&group=ffffffff"));
    EXPECT_TRUE(panel());
}

// The command line creates a group while the menu-bar program runs; the program's next change
// keeps it, and its launcher opens the group's panel rather than the missing group's.
TEST_F(PanelEndToEnd, AGroupTheCommandLineMadeWhileRunningSurvivesTheProgramsNextChange) {
    deliver(QStringLiteral("corvella://show?x=700&y=0&group=ffffffff"));
    const auto missing = panel();
    ASSERT_TRUE(missing);
    ASSERT_EQ(missing->width(), 260);
    pressEscape();
    ASSERT_TRUE(panelGone());

    ASSERT_EQ(run({QStringLiteral("--create"), QStringLiteral("Play"), appA}), 0);
    const QRegularExpressionMatch play =
        QRegularExpression(QStringLiteral("\"id\" : \"([0-9a-f]{8})\",\n    \"name\" : \"Play\""))
            .match(QString::fromUtf8(readAll(groupsFile())));
    ASSERT_TRUE(play.hasMatch());
    const QString showPlay =
        QStringLiteral("corvella://show?x=700&y=0&group=%1").arg(play.captured(1));
    // The running program read the new file as soon as it was written.
    deliver(showPlay);
    ASSERT_TRUE(panel());
    const auto seen = settledPanel();
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->width(), 260) << "the missing group's panel";
    pressEscape();
    ASSERT_TRUE(panelGone());

    deliver(QStringLiteral("corvella://add?x=700&y=0&group=%1&path=%2").arg(groupID, appB));
    ASSERT_TRUE(panel());
    pressEscape();
    ASSERT_TRUE(panelGone());
    const QByteArray saved = readAll(groupsFile());
    EXPECT_TRUE(saved.contains("\"name\" : \"Play\"")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("B.app")) << saved.toStdString();

    QThread::msleep(1000);
    deliver(showPlay);
    ASSERT_TRUE(panel());
    const auto shown = settledPanel();
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->width(), 260) << "the missing group's panel";
}

TEST_F(PanelEndToEnd, StartingTheRunningProgramAgainShowsTheNewGroupPanel) {
    EXPECT_EQ(run({}), 0);
    const auto shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, expectedFrame(shown->size(), {kWidth / 2.0, 1}));
}

// A menu-bar program that has never run for this user.
class FirstRun : public PanelEndToEnd {
  protected:
    FirstRun() { firstRunDone = false; }

    // The Dock's tiles of the + button, as the program's own preferences reader sees them.
    int plusTiles() const {
        int count = 0;
        const Plist tiles = DockPrefs::tiles();
        for (uint32_t index = 0; index < plist_array_get_size(tiles.get()); ++index)
            if (DockPrefs::bundleID(plist_array_get_item(tiles.get(), index)) ==
                GroupNames::newGroupBundleID)
                ++count;
        return count;
    }
    QByteArray defaults() const {
        return readAll(home.file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist")));
    }
};

TEST_F(FirstRun, PutsThePlusButtonInTheDockOnceAndShowsTheNewGroupPanel) {
    const auto shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, expectedFrame(shown->size(), {kWidth / 2.0, 1}));
    EXPECT_EQ(plusTiles(), 1);
    EXPECT_EQ(UserDefaults::boolean(QStringLiteral("didFirstRun")), true);

    // A second start of a program that has had its first run touches nothing.
    program.kill();
    program.waitForFinished(5000);
    ASSERT_TRUE(panelGone());
    const QByteArray dock =
        readAll(home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist")));
    const QByteArray ownDefaults = defaults();
    program.start(kProgram, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    QThread::msleep(2500);
    EXPECT_TRUE(windows->mappedWindowsOf(program.processId()).isEmpty());
    EXPECT_EQ(readAll(home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist"))), dock);
    EXPECT_EQ(defaults(), ownDefaults);
}

// A desktop with a system tray: the status item shows in it, and the program answers launchers
// as it does without one.
class WithTray : public PanelEndToEnd {
  protected:
    void arrangeScreens() override {
        tray.setProcessEnvironment(thirdPartyEnvironment(environment));
        tray.setProcessChannelMode(QProcess::MergedChannels);
        tray.start(QStringLiteral("/usr/bin/trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("request")});
        ASSERT_TRUE(tray.waitForStarted(5000)) << "the tray host did not start";
        // The tray is there once it owns the screen's tray selection.
        ASSERT_TRUE(windows->waitForSelectionOwner(QStringLiteral("_NET_SYSTEM_TRAY_S0")))
            << "trayer: " << tray.readAll().toStdString();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            EXPECT_TRUE(stillRunning(tray)) << "trayer ended: " << tray.readAll().toStdString();
        }
        PanelEndToEnd::TearDown();
        tray.kill();
        tray.waitForFinished(5000);
    }
    QProcess tray;
};

TEST_F(WithTray, TheStatusItemShowsInTheTray) {
    EXPECT_TRUE(windows->waitForEmbeddedWindowOf(program.processId(), 10000));
    deliver(showUrl(640, 0));
    EXPECT_TRUE(panel());
}

// Two screens side by side, the second taller than the primary one and reaching below it.
class TwoScreens : public PanelEndToEnd {
  protected:
    QSize rootSize() const override { return {1440 + 1920, 1200}; }
    QList<Screens::Screen> screens() const override {
        const Rect main{0, 0, 1440, 900};
        const Rect tall{1440, 900 - 1200, 1920, 1200};
        return {{main, main}, {tall, tall}};
    }
    void arrangeScreens() override {
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("--setmonitor"), QStringLiteral("*Main"),
                          QStringLiteral("1440/381x900/238+0+0"), QStringLiteral("screen")},
              QStringList{QStringLiteral("--setmonitor"), QStringLiteral("Tall"),
                          QStringLiteral("1920/508x1200/317+1440+0"), QStringLiteral("none")}}) {
            QProcess xrandr;
            xrandr.setProcessEnvironment(thirdPartyEnvironment(environment));
            xrandr.start(QStringLiteral("xrandr"), arguments);
            ASSERT_TRUE(xrandr.waitForFinished(10000));
            ASSERT_EQ(xrandr.exitCode(), 0) << xrandr.readAllStandardError().toStdString();
        }
    }
};

TEST_F(TwoScreens, APanelOnTheTallerScreenStaysOnIt) {
    // Near the bottom of the taller screen, below the primary screen's bottom edge.
    deliver(showUrl(2000, -295));
    const auto shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, expectedFrame(shown->size(), {2000, -295}));
    EXPECT_GT(shown->bottom(), 900);

    pressEscape();
    ASSERT_TRUE(panelGone());
    xdotool({QStringLiteral("mousemove"), QStringLiteral("2500"), QStringLiteral("1195")});
    EXPECT_EQ(
        run({}, home.file(QStringLiteral(
                    "Applications/Corvella/Groups/Work.app/Contents/MacOS/CorvellaLauncher"))),
        0);
    const auto clicked = panel();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(*clicked, expectedFrame(clicked->size(), {2500, -295}));
}

} // namespace

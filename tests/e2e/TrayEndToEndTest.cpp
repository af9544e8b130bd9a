// The menu-bar program's status item in a real system tray (trayer) under a real X server: it
// stays in the tray whatever way a panel closes, so the menu with New Group…, Open at Login and
// Quit stays within reach; and with many groups that menu stays one column inside the screen.
#include "e2e/PanelEndToEnd.h"
#include "model/GroupsFile.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <ostream>

namespace {

// A tray runs on the display's first screen: it owns the selection status items dock through.
bool trayRuns(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(connection)) {
        const QByteArray name("_NET_SYSTEM_TRAY_S0");
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
            nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

// A desktop with a system tray at the top right corner, where the status item shows.
class InTray : public PanelEndToEnd {
  public:
    void arrangeScreens() override {
        tray.setProcessEnvironment(thirdPartyEnvironment(environment));
        tray.start(QStringLiteral("/usr/bin/trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                    QStringLiteral("--transparent"), QStringLiteral("false")});
        ASSERT_TRUE(tray.waitForStarted(5000)) << "the tray did not start";
        // The tray owns its selection before the program looks for it.
        for (QDeadlineTimer deadline(10000); !trayRuns(server->display()); QThread::msleep(20))
            ASSERT_FALSE(deadline.hasExpired()) << "the tray never came up";
    }
    void TearDown() override {
        PanelEndToEnd::TearDown();
        tray.kill();
        tray.waitForFinished(5000);
    }

    void clickAt(QPoint point) {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                 QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    void key(const QString& name) { xdotool({QStringLiteral("key"), name}); }

  protected:
    // Still the tray, at the end of a test.
    void expectTrayRuns() {
        EXPECT_EQ(tray.state(), QProcess::Running) << "the tray ended";
        EXPECT_TRUE(trayRuns(server->display()));
    }

    QProcess tray;
};

class StatusItemInTray;

struct TrayCase {
    const char* name;
    // The program's first run, which opens the new-group form by itself.
    bool firstRun;
    // Opens a panel and closes it one way; the status item is looked at afterwards.
    std::function<void(StatusItemInTray&)> closePanel;
};

void PrintTo(const TrayCase& tested, std::ostream* out) {
    *out << tested.name;
}

class StatusItemInTray : public InTray, public ::testing::WithParamInterface<TrayCase> {
  public:
    StatusItemInTray() { firstRunDone = !GetParam().firstRun; }
    using PanelEndToEnd::groupsFile;
    using PanelEndToEnd::panel;
    using PanelEndToEnd::panelGone;
    using PanelEndToEnd::settledPanel;

    // The status item is shown inside the tray's window. Looked at once the program has had
    // time to react to what closed the panel.
    bool statusItemInTray() {
        QThread::msleep(500);
        return windows->waitForEmbeddedWindowOf(program.processId(), 2000);
    }

    // The group's panel, shown beside a point well away from the tray.
    QRect showGroup() {
        deliver(showUrl(640, 0));
        EXPECT_TRUE(panel());
        const std::optional<QRect> shown = settledPanel();
        EXPECT_TRUE(shown);
        return shown.value_or(QRect());
    }
    // The first tile of the group's panel (the app A), and its header's trash button.
    static QPoint firstTile(const QRect& panel) { return panel.topLeft() + QPoint(53, 80); }
    static QPoint trashButton(const QRect& panel) {
        return QPoint(panel.right() - 24, panel.top() + 25);
    }
    // An alert the program shows in place of the panel.
    bool alertShown() { return windows->waitForWindowOf(program.processId()).has_value(); }

    // App A turned into one that starts: its program notes in the home folder that it ran.
    QString makeALaunchable() {
        const QString ran = home.file(QStringLiteral("ran"));
        writeAll(appA + QStringLiteral("/Contents/Info.plist"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleName</key><string>A</string>"
                 "<key>CFBundleExecutable</key><string>A</string></dict></plist>\n");
        const QString executable = appA + QStringLiteral("/Contents/MacOS/A");
        writeAll(executable, "#!/bin/sh\ntouch \"$HOME/ran\"\n");
        QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return ran;
    }
};

TEST_P(StatusItemInTray, StaysInTheTrayAfterThePanelCloses) {
    ASSERT_TRUE(windows->waitForEmbeddedWindowOf(program.processId(), 10000))
        << "the status item never showed in the tray";
    GetParam().closePanel(*this);
    EXPECT_TRUE(panelGone());
    EXPECT_TRUE(statusItemInTray());
    // And again after the next panel, which brings the program back to the front (after the
    // time in which a show of the panel just clicked away is taken for the same click).
    QThread::msleep(1000);
    deliver(QStringLiteral("corvella://new?x=700&y=0"));
    ASSERT_TRUE(panel());
    EXPECT_TRUE(statusItemInTray());
    clickAt({100, 500});
    EXPECT_TRUE(panelGone());
    EXPECT_TRUE(statusItemInTray());
    expectTrayRuns();
}

INSTANTIATE_TEST_SUITE_P(
    Closes, StatusItemInTray,
    ::testing::Values(TrayCase{"ClickElsewhere", false,
                               [](StatusItemInTray& test) {
                                   ASSERT_FALSE(test.showGroup().isNull());
                                   test.clickAt({100, 500});
                               }},
                      TrayCase{"Escape", false,
                               [](StatusItemInTray& test) {
                                   ASSERT_FALSE(test.showGroup().isNull());
                                   test.key(QStringLiteral("Escape"));
                               }},
                      TrayCase{"LaunchFromATile", false,
                               [](StatusItemInTray& test) {
                                   const QString ran = test.makeALaunchable();
                                   const QRect panel = test.showGroup();
                                   ASSERT_FALSE(panel.isNull());
                                   test.clickAt(StatusItemInTray::firstTile(panel));
                                   for (QDeadlineTimer deadline(10000); !QFileInfo::exists(ran);
                                        QThread::msleep(20))
                                       ASSERT_FALSE(deadline.hasExpired())
                                           << "the app never started";
                               }},
                      TrayCase{"AlertOfAnAppThatCannotOpen", false,
                               [](StatusItemInTray& test) {
                                   const QRect panel = test.showGroup();
                                   ASSERT_FALSE(panel.isNull());
                                   test.clickAt(StatusItemInTray::firstTile(panel));
                                   ASSERT_TRUE(test.alertShown());
                                   test.key(QStringLiteral("Return"));
                               }},
                      TrayCase{"DeleteCancelled", false,
                               [](StatusItemInTray& test) {
                                   const QRect panel = test.showGroup();
                                   ASSERT_FALSE(panel.isNull());
                                   test.clickAt(StatusItemInTray::trashButton(panel));
                                   ASSERT_TRUE(test.alertShown());
                                   test.key(QStringLiteral("Escape"));
                                   // The panel comes back; Escape closes it.
                                   ASSERT_TRUE(test.settledPanel());
                                   test.key(QStringLiteral("Escape"));
                               }},
                      TrayCase{"DeleteConfirmed", false,
                               [](StatusItemInTray& test) {
                                   const QRect panel = test.showGroup();
                                   ASSERT_FALSE(panel.isNull());
                                   test.clickAt(StatusItemInTray::trashButton(panel));
                                   ASSERT_TRUE(test.alertShown());
                                   test.key(QStringLiteral("Return"));
                                   ASSERT_TRUE(test.panelGone());
                                   for (QDeadlineTimer deadline(10000);
                                        readAll(test.groupsFile()).contains("\"Work\"");
                                        QThread::msleep(20))
                                       ASSERT_FALSE(deadline.hasExpired()) << "not deleted";
                               }},
                      TrayCase{"FirstRunFormClickedAway", true,
                               [](StatusItemInTray& test) {
                                   ASSERT_TRUE(test.panel());
                                   test.clickAt({100, 500});
                               }}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A program with more groups than a small screen's menu holds in one column (40 on a screen 400
// high; spread into columns, they would run past its right edge): its status menu, opened from
// the tray, lies inside the screen in one column, and so does its "More Groups".
class ManyGroupsInTray : public InTray {
  protected:
    static constexpr int kSmallWidth = 640;
    static constexpr int kSmallHeight = 400;
    QSize rootSize() const override { return {kSmallWidth, kSmallHeight}; }
    QList<Screens::Screen> screens() const override {
        const Rect main{0, 0, kSmallWidth, kSmallHeight};
        return {{main, main}};
    }

    void arrangeScreens() override {
        InTray::arrangeScreens();
        // 39 groups before the fixture's "Work", as a long use of the program leaves them.
        QList<AppGroup> groups;
        for (int number = 1; number < 40; ++number)
            groups.append({QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')),
                           QStringLiteral("Group %1").arg(number, 3, 10, QLatin1Char('0')),
                           {}});
        ASSERT_EQ(GroupsFile::save(groups, groupsFile()), std::nullopt);
    }

    QList<QRect> menus() const { return windows->mappedWindowsOf(program.processId()); }

    // The open menus, each inside the screen and one column wide (a menu spread into columns is
    // several times as wide as its entries' longest title, some 250 points).
    void expectMenusOnScreen(const QString& picture) {
        QThread::msleep(300);
        QDir().mkpath(QStringLiteral(CORVELLA_PICTURES));
        windows->grab().save(QStringLiteral(CORVELLA_PICTURES "/") + picture);
        const QRect screen(QPoint(0, 0), rootSize());
        for (const QRect& menu : menus()) {
            EXPECT_TRUE(screen.contains(menu))
                << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height();
            EXPECT_LT(menu.width(), 400);
        }
    }
};

TEST_F(ManyGroupsInTray, TheMenuAndMoreGroupsLieInsideTheScreen) {
    ASSERT_TRUE(windows->waitForEmbeddedWindowOf(program.processId(), 30000))
        << "the status item never showed in the tray";
    std::optional<QRect> trayBar;
    for (const QRect& shown : windows->mappedWindowsOf(tray.processId()))
        if (shown.top() == 0 && shown.right() == kSmallWidth - 1)
            trayBar = shown;
    ASSERT_TRUE(trayBar) << "no tray at the top right corner";

    clickAt(trayBar->center());
    const std::optional<QRect> menu = windows->waitForWindowOf(program.processId());
    ASSERT_TRUE(menu) << "the menu did not open";
    expectMenusOnScreen(QStringLiteral("status-menu-many-groups.png"));

    // Up the menu from its last entry, resting on each, until the tall "More Groups" opens
    // beside it (the other submenus hold a few entries).
    std::optional<QRect> more;
    for (int y = menu->bottom() - 6; y > menu->top() && !more; y -= 8) {
        xdotool({QStringLiteral("mousemove"), QString::number(menu->center().x()),
                 QString::number(y), QStringLiteral("sleep"), QStringLiteral("0.4")});
        for (const QRect& shown : menus())
            if (shown != *menu && shown.height() > kSmallHeight / 2)
                more = shown;
    }
    ASSERT_TRUE(more) << "\"More Groups\" never opened";
    expectMenusOnScreen(QStringLiteral("status-menu-many-groups-more.png"));
    key(QStringLiteral("Escape"));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(windows->waitUntilNoWindowOf(program.processId()));
    expectTrayRuns();
}

} // namespace

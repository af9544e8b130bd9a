// A real Plank on a private X server, bus and dconf: a group inserted before the + tile shows
// there once the dock is nudged, Plank's window is found, and so is the group's icon.
#include "DesktopSession.h"
#include "dock/PlankDock.h"
#include "launcher/Printers.h"
#include "platform/DesktopDriver.h"
#include "platform/DockWindows.h"
#include "platform/PlankService.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kGroup = QStringLiteral("com.qorm.corvella.group.1a2b");
const QString kPlus = QStringLiteral("com.qorm.corvella.newgroup");

// Launchers are built in steps: app() writes a desktop entry, item() writes the dock item pointing
// at it, and the dock-items setting gives the order. All of it is in place before Plank starts.
class PlankLiveTest : public ::testing::Test {
  protected:
    void SetUp() override { session.clean(); }
    void TearDown() override {
        // This also runs after a failed ASSERT, when Plank may never have started. Waiting after
        // terminate() matters because that call only asks the process to quit.
        if (plank.state() != QProcess::NotRunning) {
            plank.terminate();
            plank.waitForFinished();
        }
    }

    QString entry(const QString& id) const {
        return session.home().file(QStringLiteral(".local/share/applications/") + id +
                                   QStringLiteral(".desktop"));
    }
    // Returns the entry's file URL, the form in which shown() lists launchers, so the two can be
    // compared directly.
    QString app(const QString& id, const QString& name) const {
        writeAll(entry(id), "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                                "\nExec=/bin/true\nIcon=folder\n");
        return QUrl::fromLocalFile(entry(id)).toString();
    }
    // Writes only the dock item; the entry it points at has to come from app() with the same id.
    void item(const QString& id) const {
        writeAll(session.home().file(QStringLiteral(".config/plank/dock1/launchers/") + id +
                                     QStringLiteral(".dockitem")),
                 "[PlankDockItemPreferences]\nLauncher=" +
                     QUrl::fromLocalFile(entry(id)).toEncoded() + '\n');
    }
    // No answer counts as an empty list, so a wait keeps polling while Plank is still starting.
    QStringList shown() const {
        return PlankService::persistentApplications(QStringLiteral("dock1"))
            .value_or(QStringList());
    }

    DesktopSession& session = DesktopSession::current();
    QProcess plank;
};

TEST_F(PlankLiveTest, GroupShowsBeforeThePlusTileAndItsIconIsFound) {
    const QString a = app(QStringLiteral("a"), QStringLiteral("App A"));
    const QString plus = app(kPlus, QStringLiteral("New Group"));
    // The group gets an entry but no item() call, so the first wait expects only a and plus, and
    // the group's tile has to come from dock.insert().
    const QString group = app(kGroup, QStringLiteral("Work"));
    item(QStringLiteral("a"));
    item(kPlus);
    session.run(
        QStringLiteral("gsettings"),
        {QStringLiteral("set"),
         QStringLiteral("net.launchpad.plank.dock.settings:/net/launchpad/plank/docks/dock1/"),
         QStringLiteral("dock-items"), QStringLiteral("['a.dockitem', '%1.dockitem']").arg(kPlus)});
    plank.setProcessEnvironment(session.thirdParty());
    plank.start(QStringLiteral("plank"), {});
    // An ASSERT, since inserting before the + tile means nothing until Plank shows both starting
    // tiles.
    ASSERT_TRUE(DesktopDriver::waitUntil([&] {
        return shown() == QStringList{a, plus};
    })) << shown().join(u' ').toStdString();

    PlankDock dock;
    dock.insert({kGroup, QStringLiteral("/g/Work.app"), QStringLiteral("Work")}, kPlus);
    dock.showChangesNow();

    EXPECT_TRUE(DesktopDriver::waitUntil([&] {
        return shown() == QStringList{a, group, plus};
    })) << shown().join(u' ').toStdString();
    // Compared as whole text, so quotes and spacing must match what gsettings prints.
    const QString order =
        QStringLiteral("['a.dockitem', '%1.dockitem', '%2.dockitem']").arg(kGroup, kPlus);
    EXPECT_TRUE(DesktopDriver::waitUntil([&] {
        return session.run(QStringLiteral("gsettings"),
                           {QStringLiteral("get"),
                            QStringLiteral("net.launchpad.plank.dock.settings:/net/launchpad/"
                                           "plank/docks/dock1/"),
                            QStringLiteral("dock-items")}) == order;
    }));

    // Plank grows its window for the new item a moment after it shows the item.
    std::optional<DockWindows::Window> window;
    std::optional<Point> centre;
    // Window and icon centre are read afresh each round and kept outside the lambda, so the checks
    // below use the last round's pair.
    EXPECT_TRUE(DesktopDriver::waitUntil([&] {
        window = DockWindows::largestOf(QStringLiteral("plank"));
        centre = dock.iconCentre(kGroup);
        return window && centre && window->frame.containsPointer(*centre);
    }));
    // The EXPECT above lets the test go on after a timeout, so each optional is asserted before it
    // is dereferenced.
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->instance, QStringLiteral("plank"));
    // Ties the window found by name to the process this test started.
    EXPECT_EQ(window->pid, plank.processId());
    EXPECT_EQ(dock.geometry().window, window->frame);
    ASSERT_TRUE(centre.has_value());
    EXPECT_TRUE(window->frame.containsPointer(*centre))
        << centre->x << "," << centre->y << " in " << window->frame.x << "," << window->frame.y
        << " " << window->frame.width << "x" << window->frame.height;
    EXPECT_TRUE(stillRunning(plank));
    EXPECT_TRUE(session.busRunning());
}

} // namespace

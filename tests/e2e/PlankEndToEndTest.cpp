// The whole loop in a real Plank, at the bottom and at the left of the screen: a group made on
// the command line becomes an icon of Plank's, a click on it opens the group's panel beside
// Plank's window and a second click closes it, a rename keeps the icon, a delete takes it out,
// and the From-Dock picker lists Plank's other entries and takes the chosen one out of Plank.
#include "e2e/PlankEndToEnd.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The panel's group view: its padding, the tiles' pitch, the grid's top below the name row and
// the icon's middle inside a tile.
constexpr int kPadding = 14;
constexpr int kTilePitch = 78 + 4;
constexpr int kGridTop = kPadding + 22 + 10;
constexpr QPoint kIconMiddle(39, 6 + 28);
// The picker's icons.
constexpr int kPickIconSide = 42;

const QString kPinnedItems = QStringLiteral(
    "'debian-xterm.dockitem', 'corvella-e2e-red.dockitem', 'corvella-e2e-green.dockitem'");

TEST_P(ThroughPlank, TheGroupsIconOpensItsPanelBesidePlankAndASecondClickClosesIt) {
    ASSERT_TRUE(plankAtStart);
    ASSERT_TRUE(fileComes(groupDockItem())) << "no dockitem for the group made on the command line";
    EXPECT_EQ(
        readAll(groupDockItem()).toStdString(),
        ("[PlankDockItemPreferences]\nLauncher=file://" + QFile::encodeName(groupEntry()) + '\n')
            .toStdString());
    EXPECT_EQ(dockItems(),
              QStringLiteral("[%1, '%2.dockitem']").arg(kPinnedItems, groupBundleID()));
    EXPECT_EQ(
        persistentApplicationsOf(4),
        QStringLiteral("(['file://%1', 'file://%2', 'file://%3', 'file://%4'],)")
            .arg(kXtermEntry, entryPath(kRedEntry.id), entryPath(kGreenEntry.id), groupEntry()));
    const std::optional<QRect> grown = plankWindowAlong(along(*plankAtStart) + kPlankIconPitch);
    ASSERT_TRUE(grown);
    ASSERT_EQ(along(*grown), along(*plankAtStart) + kPlankIconPitch) << "Plank's window never grew";

    const std::optional<HoverPosition> hover =
        hoverPosition(QStringLiteral("file://") + groupEntry());
    ASSERT_TRUE(hover) << "Plank does not place the group's icon";
    EXPECT_EQ(hover->dockPosition, horizontal() ? 3 : 0);
    const QPoint icon = iconPoint(*hover, *grown);
    click(icon);
    ASSERT_TRUE(panel());
    const std::optional<QRect> shown = settledPanel();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->intersects(*grown));
    if (horizontal()) {
        EXPECT_LT(shown->bottom(), grown->top()) << "not above Plank";
        EXPECT_LE(std::abs(shown->x() + shown->width() / 2.0 - icon.x()), 4.0);
    } else {
        EXPECT_GT(shown->left(), grown->right()) << "not right of Plank";
        EXPECT_LE(std::abs(shown->y() + shown->height() / 2.0 - icon.y()), 4.0);
    }
    savePicture(QStringLiteral("plank-") + GetParam().position);

    // The click closes the panel, and the show the launcher Plank starts sends a moment later is
    // ignored.
    click(icon);
    EXPECT_TRUE(panelGone());
    QThread::msleep(1200);
    EXPECT_TRUE(windows->mappedWindowsOf(program.processId()).isEmpty());
    EXPECT_TRUE(stillRunning(plank));
    EXPECT_TRUE(stillRunning(program));
}

TEST_P(ThroughPlank, ARenameKeepsTheIconAndADeleteTakesItOut) {
    ASSERT_TRUE(plankAtStart);
    ASSERT_TRUE(fileComes(groupDockItem()));
    const QByteArray item = readAll(groupDockItem());
    const QString items = QStringLiteral("[%1, '%2.dockitem']").arg(kPinnedItems, groupBundleID());
    ASSERT_EQ(dockItems(), items);

    ASSERT_EQ(run({QStringLiteral("--rename"), QStringLiteral("Work"), QStringLiteral("Play")}), 0);
    EXPECT_EQ(readAll(groupDockItem()), item);
    EXPECT_EQ(dockItems(), items);
    EXPECT_TRUE(readAll(groupEntry()).contains("\nName=Play\n"))
        << readAll(groupEntry()).toStdString();
    EXPECT_TRUE(hoverPosition(QStringLiteral("file://") + groupEntry()));

    ASSERT_EQ(run({QStringLiteral("--delete"), QStringLiteral("Play")}), 0);
    EXPECT_TRUE(fileComes(groupDockItem(), false)) << "the group's dockitem stayed";
    EXPECT_EQ(dockItems(), QStringLiteral("[%1]").arg(kPinnedItems));
    EXPECT_EQ(dockItemFiles(), (QStringList{QStringLiteral("corvella-e2e-green.dockitem"),
                                            QStringLiteral("corvella-e2e-red.dockitem"),
                                            QStringLiteral("debian-xterm.dockitem")}));
    const std::optional<QRect> shrunk = plankWindowAlong(along(*plankAtStart));
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(*shrunk, *plankAtStart) << "Plank's window did not shrink back";
    EXPECT_TRUE(stillRunning(plank));
}

TEST_P(ThroughPlank, TheFromDockPickerListsPlanksEntriesAndTakesTheChosenOneOut) {
    ASSERT_TRUE(plankAtStart);
    ASSERT_TRUE(fileComes(groupDockItem()));
    const std::optional<QRect> grown = plankWindowAlong(along(*plankAtStart) + kPlankIconPitch);
    ASSERT_TRUE(grown);
    const std::optional<HoverPosition> hover =
        hoverPosition(QStringLiteral("file://") + groupEntry());
    ASSERT_TRUE(hover);
    click(iconPoint(*hover, *grown));
    ASSERT_TRUE(panel());
    const std::optional<QRect> group = settledPanel();
    ASSERT_TRUE(group);

    // The group's app, Add Apps, then From Dock.
    const QPoint fromDock =
        group->topLeft() + QPoint(kPadding + 2 * kTilePitch, kGridTop) + kIconMiddle;
    click(fromDock);
    QThread::msleep(300);
    const std::optional<QRect> picker = settledPanel();
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->intersects(*grown));
    QThread::msleep(300);
    const QImage screen = windows->grab();
    ASSERT_FALSE(screen.isNull());
    screen.save(
        QStringLiteral(CORVELLA_PICTURES "/plank-%1-from-dock.png").arg(GetParam().position));

    // Plank's entries in its order: xterm, red, green; the group's own icon is not among them.
    const std::optional<QPoint> red = colourCentre(screen, *picker, kRedEntry.colour);
    const std::optional<QPoint> green = colourCentre(screen, *picker, kGreenEntry.colour);
    ASSERT_TRUE(red) << "the picker does not list the red entry";
    ASSERT_TRUE(green) << "the picker does not list the green entry";
    EXPECT_EQ(red->y(), green->y());
    const int pitch = green->x() - red->x();
    EXPECT_GT(pitch, kPickIconSide);
    // xterm's icon one tile before the red one, drawn in many colours, and no tile after the
    // green one.
    const auto coloursAround = [&](QPoint centre) {
        const QRect area(centre.x() - kPickIconSide / 2, centre.y() - kPickIconSide / 2,
                         kPickIconSide, kPickIconSide);
        EXPECT_TRUE(picker->contains(area));
        QSet<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                colours.insert(screen.pixel(x, y));
        return colours.size();
    };
    EXPECT_GT(coloursAround(*red - QPoint(pitch, 0)), 8) << "no icon before the red entry's";
    EXPECT_LE(coloursAround(*green + QPoint(pitch, 0)), 2) << "a tile after the green entry's";

    // Pick the red entry and add it with Return; it leaves Plank, the others stay.
    click(*red);
    ASSERT_TRUE(windows->waitForFocusOf(program.processId()));
    QThread::msleep(200);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const QString redItem = launchers() + QStringLiteral("/corvella-e2e-red.dockitem");
    ASSERT_TRUE(fileComes(redItem, false)) << "the red entry's dockitem stayed";
    EXPECT_EQ(dockItemFiles(), (QStringList{groupBundleID() + QStringLiteral(".dockitem"),
                                            QStringLiteral("corvella-e2e-green.dockitem"),
                                            QStringLiteral("debian-xterm.dockitem")}));
    // The file goes first and the list after it, so the list is waited for.
    const QString itemsLeft = QStringLiteral("['debian-xterm.dockitem', "
                                             "'corvella-e2e-green.dockitem', '%1.dockitem']")
                                  .arg(groupBundleID());
    for (QDeadlineTimer deadline(10000); dockItems() != itemsLeft && !deadline.hasExpired();)
        QThread::msleep(50);
    EXPECT_EQ(dockItems(), itemsLeft);
    const QJsonArray groups = QJsonDocument::fromJson(readAll(groupsFile())).array();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0][QStringLiteral("apps")].toArray(),
              (QJsonArray{appA, entryPath(kRedEntry.id)}));
    EXPECT_TRUE(readAll(entryPath(kRedEntry.id)).startsWith("[Desktop Entry]"))
        << "the entry itself was removed";
    EXPECT_TRUE(stillRunning(plank));
}

INSTANTIATE_TEST_SUITE_P(Positions, ThroughPlank,
                         ::testing::Values(PlankSide{QStringLiteral("bottom")},
                                           PlankSide{QStringLiteral("left")}),
                         plankSideName);

} // namespace

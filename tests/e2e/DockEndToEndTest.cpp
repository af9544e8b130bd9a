// The whole loop as a user meets it: the stand-in Dock (under its supervisor, as the session
// keeps it) beside the menu-bar program, a group made on the command line, and clicks and drops
// on its Dock tile, under a bare X server and under a window manager that honours the Dock's
// strip.
#include "e2e/DockEndToEnd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace {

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
    const auto added = [&] {
        return QJsonDocument::fromJson(readAll(groupsFile()))
            .array()[0][QStringLiteral("apps")]
            .toArray()
            .contains(appB);
    };
    dragOnto(*work, appB, added);
    ASSERT_TRUE(added()) << "the Dock said: " << supervisor.readAllStandardError().toStdString();
    // The add rewrites the group's launcher (its icon changed) before the panel shows: on a busy
    // machine that takes a few seconds.
    ASSERT_TRUE(windows->waitForWindowOf(program.processId(), 20000));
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

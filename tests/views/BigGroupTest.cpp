// Groups and Dock lists too long for the screen, in the real panel on the offscreen platform: the
// panel keeps inside the screen, the header and the buttons stay, and the grid scrolls by the
// wheel, the focus, a call and a drag near its edges.
#include "panel/PanelController.h"
#include "panel/PanelState.h"
#include "views/AppCell.h"
#include "views/DockPickCell.h"
#include "views/FromDockView.h"
#include "views/GroupView.h"
#include "views/PanelRoot.h"
#include "views/ScrollGrid.h"
#include "views/ViewFixtures.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The part of `widget` that shows, in the coordinates of its window.
QRect inWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Whether the cell lies wholly inside the part of the grid that shows.
bool wholeInView(const ScrollGrid& scroll, const QWidget* cell) {
    const QRect shown(cell->mapTo(scroll.viewport(), QPoint(0, 0)), cell->size());
    return scroll.viewport()->rect().contains(shown);
}

class BigPanel : public InPanelTest {
  protected:
    void TearDown() override {
        InPanelTest::TearDown();
        FromDockView::demo().reset();
    }

    PanelController& panel = PanelController::shared();

    // Presents the mode at the bottom middle of the screen and waits for the panel's size to
    // settle.
    void present(const PanelState::Mode& mode) {
        panel.state().setMode(mode);
        panel.present(Point{400, 0});
        settle();
        waitFor([&] { return panel.window()->geometry() == settledFrame(); });
    }
    QRect settledFrame() {
        settle();
        return panel.window()->geometry();
    }
    // The usable part of the screen, in Qt's coordinates.
    static QRect visible() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    GroupView& groupView() { return *panel.window()->findChild<GroupView*>(); }
};

struct FitCase {
    const char* name;
    friend void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }
    int apps;
    bool scrolls;
};

class GroupFit : public BigPanel, public testing::WithParamInterface<FitCase> {};

TEST_P(GroupFit, ThePanelStaysInsideTheScreenWithItsHeader) {
    const AppGroup group = makeGroup(manyApps(GetParam().apps));
    present(PanelState::Mode::group(group.id));
    GroupView& view = groupView();
    const QRect frame = panel.window()->geometry();
    EXPECT_TRUE(visible().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.width(), GroupView::widthFor(5));
    ScrollGrid& scroll = *view.scrollGrid();
    if (GetParam().scrolls) {
        // As tall as the room less the margins of 8 above and below.
        EXPECT_EQ(frame.height(), visible().height() - 16);
        EXPECT_LT(scroll.viewport()->height(), scroll.widget()->height());
    } else {
        EXPECT_EQ(frame.height(), view.sizeHint().height());
        EXPECT_EQ(scroll.viewport()->height(), scroll.widget()->height());
    }
    EXPECT_EQ(scroll.bar()->isVisible(), GetParam().scrolls);
    // The bar lies in the view's right padding, clear of the tiles.
    if (GetParam().scrolls) {
        EXPECT_GE(inWindow(scroll.bar()).left(), inWindow(scroll.viewport()).right() + 1);
    }
    // The header's controls show at the top of the panel.
    for (auto* control : view.findChildren<QAbstractButton*>()) {
        if (control->toolTip() != QStringLiteral("Open All Apps") &&
            control->toolTip() != QStringLiteral("Delete group"))
            continue;
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(QRect(QPoint(0, 0), frame.size()).contains(inWindow(control)));
        EXPECT_LT(inWindow(control).top(), 40);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GroupFit,
                         testing::Values(FitCase{"NineApps", 9, false},
                                         FitCase{"FiveHundredApps", 500, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The kept view refills the rows it had for the group before: the grid's height is the new
// group's, not the one its layout measured while the rows stood empty.
TEST_F(BigPanel, ABigGroupAfterAnotherOneShowsAllItsRows) {
    const AppGroup first = makeGroup(manyApps(500));
    const AppGroup second = makeGroup(manyApps(499));
    present(PanelState::Mode::group(first.id));
    panel.close(false);
    present(PanelState::Mode::group(second.id));
    EXPECT_EQ(panel.window()->height(), visible().height() - 16);
    ScrollGrid& scroll = *groupView().scrollGrid();
    EXPECT_EQ(scroll.widget()->height(), groupView().cells().last()->geometry().bottom() + 1);
    EXPECT_GT(scroll.verticalScrollBar()->maximum(), 0);
}

TEST_F(BigPanel, ASmallGroupAfterABigOneTakesItsOwnHeightAgain) {
    const AppGroup small = makeGroup(manyApps(9));
    const AppGroup big = makeGroup(manyApps(500));
    present(PanelState::Mode::group(small.id));
    const QRect alone = panel.window()->geometry();
    present(PanelState::Mode::group(big.id));
    ASSERT_EQ(panel.window()->height(), visible().height() - 16);
    present(PanelState::Mode::group(small.id));
    EXPECT_EQ(panel.window()->geometry(), alone);
    EXPECT_FALSE(groupView().scrollGrid()->bar()->isVisible());
}

// Scrolling a cell into view from the other end of the grid.
struct RevealCase {
    const char* name;
    friend void PrintTo(const RevealCase& c, std::ostream* out) { *out << c.name; }
    // Indexes into the grid's cells; negative ones count from the end.
    int from;
    int to;
};

class GroupReveal : public BigPanel, public testing::WithParamInterface<RevealCase> {
  protected:
    static QWidget* cell(const QList<QWidget*>& cells, int index) {
        return cells[index < 0 ? cells.size() + index : index];
    }
};

TEST_P(GroupReveal, ScrollingToACellShowsItWhole) {
    const AppGroup group = makeGroup(manyApps(500));
    present(PanelState::Mode::group(group.id));
    GroupView& view = groupView();
    const QList<QWidget*> cells = view.cells();
    view.scrollToCell(cell(cells, GetParam().from));
    QWidget* target = cell(cells, GetParam().to);
    ASSERT_FALSE(wholeInView(*view.scrollGrid(), target));
    view.scrollToCell(target);
    EXPECT_TRUE(wholeInView(*view.scrollGrid(), target));
}

INSTANTIATE_TEST_SUITE_P(Cells, GroupReveal,
                         testing::Values(RevealCase{"LastTile", 0, -1},
                                         RevealCase{"MiddleApp", 0, 250},
                                         RevealCase{"FirstApp", -1, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(BigPanel, AFocusedTileIsScrolledIntoView) {
    const AppGroup group = makeGroup(manyApps(500));
    present(PanelState::Mode::group(group.id));
    panel.window()->activateWindow();
    settle();
    GroupView& view = groupView();
    QWidget* last = view.cells()[499];
    ASSERT_FALSE(wholeInView(*view.scrollGrid(), last));
    last->setFocusPolicy(Qt::StrongFocus);
    last->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return last->hasFocus(); }));
    EXPECT_TRUE(wholeInView(*view.scrollGrid(), last));
}

// Where a wheel turned over a tile ends up: the tiles leave it to the grid's viewport (the real
// wheel over a tile is in the end-to-end test; a made-up event is not passed on to parents).
TEST_F(BigPanel, TheWheelScrollsTheGrid) {
    const AppGroup group = makeGroup(manyApps(500));
    present(PanelState::Mode::group(group.id));
    GroupView& view = groupView();
    QWidget* viewport = view.scrollGrid()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_TRUE(down.isAccepted());
    EXPECT_GT(view.scrollGrid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.scrollGrid()->bar()->value(), view.scrollGrid()->verticalScrollBar()->value());
}

// A tile dragged over the grid, held still at some height of the part that shows.
struct DragCase {
    const char* name;
    friend void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }
    // From the top of the view, or from its bottom when negative.
    int at;
    // -1: scrolls up, 0: stays, 1: scrolls down.
    int direction;
};

class DragScroll : public BigPanel, public testing::WithParamInterface<DragCase> {};

TEST_P(DragScroll, ATileDragNearAnEdgeScrollsThatWay) {
    const AppGroup group = makeGroup(manyApps(500));
    present(PanelState::Mode::group(group.id));
    GroupView& view = groupView();
    ScrollGrid& scroll = *view.scrollGrid();
    QScrollBar* bar = scroll.verticalScrollBar();
    // From the middle, so that either way has room.
    view.scrollToCell(view.cells()[250]);
    const int start = bar->value();
    const int height = scroll.viewport()->height();
    // The first point inward from there that is over a tile, not in a gap between rows.
    QPoint inView(scroll.viewport()->width() / 2,
                  GetParam().at >= 0 ? GetParam().at : height + GetParam().at);
    const auto tileAt = [&](QPoint point) {
        return qobject_cast<AppCell*>(
            scroll.widget()->childAt(scroll.widget()->mapFrom(scroll.viewport(), point)));
    };
    for (int step = 0; step < 12 && !tileAt(inView); ++step)
        inView.ry() += GetParam().at >= 0 ? 1 : -1;
    QWidget* under = tileAt(inView);
    ASSERT_TRUE(under) << "no tile under the drag";

    QMimeData payload;
    payload.setText(QStringLiteral("corvella-app:") + group.apps[3]);
    const QPointF local = under->mapFrom(scroll.viewport(), QPointF(inView));
    QDragEnterEvent enter(local.toPoint(), Qt::MoveAction, &payload, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(under, &enter);
    QDragMoveEvent move(local.toPoint(), Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &move);
    waitFor([&] { return std::abs(bar->value() - start) >= 3 * ScrollGrid::dragStep; });
    if (GetParam().direction == 0) {
        QThread::msleep(5 * ScrollGrid::dragStepMs);
        settle();
    }
    const int moved = bar->value() - start;
    QDragLeaveEvent leave;
    QApplication::sendEvent(under, &leave);
    EXPECT_EQ((moved > 0) - (moved < 0), GetParam().direction) << moved;
    // Leaving stops it.
    const int left = bar->value();
    QThread::msleep(5 * ScrollGrid::dragStepMs);
    settle();
    EXPECT_EQ(bar->value(), left);
}

INSTANTIATE_TEST_SUITE_P(Edges, DragScroll,
                         testing::Values(DragCase{"NearTheBottom", -4, 1},
                                         DragCase{"NearTheTop", 4, -1},
                                         DragCase{"InTheMiddle", 300, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(BigPanel, AFromDockPickerOfManyAppsScrollsAndKeepsItsButtons) {
    const AppGroup group = makeGroup({});
    QList<DockApp> apps;
    for (const QString& path : manyApps(300))
        apps.append(DockApp{path, QFileInfo(path).completeBaseName()});
    FromDockView::demo() = FromDockView::Demo{apps, {}};
    present(PanelState::Mode::fromDock(group.id));
    auto* picker = panel.window()->findChild<FromDockView*>();
    ASSERT_TRUE(picker);
    const QRect frame = panel.window()->geometry();
    EXPECT_TRUE(visible().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.height(), visible().height() - 16);
    EXPECT_EQ(frame.width(), 502);
    ScrollGrid& scroll = *picker->scrollGrid();
    EXPECT_TRUE(scroll.bar()->isVisible());
    // The buttons under the grid stay inside the panel.
    for (QWidget* control : {static_cast<QWidget*>(picker->actionButton()),
                             static_cast<QWidget*>(picker->cancelButton())}) {
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(QRect(QPoint(0, 0), frame.size()).contains(inWindow(control)));
    }
    QWidget* last = picker->cells().last();
    ASSERT_FALSE(wholeInView(scroll, last));
    scroll.reveal(last);
    EXPECT_TRUE(wholeInView(scroll, last));
    // For a person to look at.
    QDir().mkpath(QStringLiteral(CORVELLA_PICTURES));
    panel.window()->grab().save(QStringLiteral(CORVELLA_PICTURES "/big-from-dock-end.png"));
}

} // namespace

// The group view from the keyboard, in the real panel with the real store: the focus moving over
// the tiles, keys that open, remove and show menus, Tab over the header, and typing to filter.
#include "panel/PanelController.h"
#include "panel/PanelState.h"
#include "support/WhenModal.h"
#include "views/AddCell.h"
#include "views/AppCell.h"
#include "views/GroupView.h"
#include "views/PanelRoot.h"
#include "views/ScrollGrid.h"
#include "views/SymbolButton.h"
#include "views/ViewFixtures.h"
#include "views/ViewStyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// The panel showing a group, with the keys typed into its window as the window system delivers
// them (through the panel's key monitor, to the focused widget).
class PanelKeys : public InPanelTest {
  protected:
    // Puts the group in the shared panel and waits for its window to become active, since the
    // tests rely on a focused widget to take their keys. It also sets view, so a test calls it
    // before any helper that reads the tiles.
    GroupView& show(const AppGroup& group) {
        presentGroup(group);
        PanelController& panel = PanelController::shared();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.window()));
        settle();
        view = panel.window()->findChild<GroupView*>();
        EXPECT_TRUE(view);
        return *view;
    }
    // The native window and not the widget: QTest passes keys sent to a QWindow through the window
    // system layer, while keys sent to a QWidget go straight to that widget, whatever has the
    // focus.
    QWindow* window() const { return PanelController::shared().window()->windowHandle(); }
    // Settles after the key, so that the next check sees the focus and the tiles as the key left
    // them.
    void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window(), code, modifiers);
        settle();
    }
    // Characters as a keyboard types them, accents included.
    void type(const QString& text) {
        // Qt's codes for Latin letters are those of the capitals, so the code comes from the
        // upper-case character while the text stays as given: "é" goes out as code U+00C9 with the
        // text "é". No Shift is reported, even for a capital.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window(), Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
        settle();
    }
    // The place of a cell among the shown ones, from 1; 0 when it is not shown.
    int place(QWidget* cell) const { return int(view->shownCells().indexOf(cell)) + 1; }
    // Also 0 when the focus is on a header button or in the filter field, as neither is a tile.
    int focusedPlace() const { return place(QApplication::focusWidget()); }
    // Follows the shown order, so a filter's ranking can be checked with it. "Add Apps" and "From
    // Dock" fail the cast and are left out.
    QStringList shownNames() const {
        QStringList names;
        for (QWidget* cell : view->shownCells())
            if (auto* app = qobject_cast<AppCell*>(cell))
                names.append(app->name());
        return names;
    }

    // Borrowed from the panel and looked up again on each show(); place() and shownNames() read
    // through it.
    GroupView* view = nullptr;
};

// Each tile class has its own focusRingShown(), so the cast decides which one to ask. Any other
// widget, or null, counts as having no ring.
bool ringShown(QWidget* cell) {
    if (auto* app = qobject_cast<AppCell*>(cell))
        return app->focusRingShown();
    if (auto* adder = qobject_cast<AddCell*>(cell))
        return adder->focusRingShown();
    return false;
}

TEST_F(PanelKeys, ThePanelOpensWithTheKeyboardOnTheFirstTile) {
    GroupView& shown = show(makeGroup(sampleApps(3)));
    EXPECT_EQ(QApplication::focusWindow(), window());
    ASSERT_FALSE(shown.shownCells().isEmpty());
    // Focus and ring are checked apart, because either could be right without the other.
    EXPECT_EQ(QApplication::focusWidget(), shown.shownCells().first());
    EXPECT_TRUE(ringShown(shown.shownCells().first()));
    EXPECT_FALSE(ringShown(shown.shownCells()[1]));
}

// One key press in a group of a given size. Where from and to are equal, the key must leave the
// focus where it is.
struct MoveCase {
    const char* name;
    int apps;
    // Places count from 1 in grid order; the apps come first, then "Add Apps" and "From Dock".
    int from;
    Qt::Key key;
    int to;
};

class PanelMoves : public PanelKeys, public testing::WithParamInterface<MoveCase> {};

TEST_P(PanelMoves, KeysMoveTheFocusRingInGridOrder) {
    const MoveCase& c = GetParam();
    GroupView& shown = show(makeGroup(sampleApps(c.apps)));
    // The cases number the two extra tiles as well, so seven apps must give nine places.
    ASSERT_EQ(shown.shownCells().size(), c.apps + 2);
    // The panel opens on place 1, so from - 1 presses of Right reach the start: seven presses for
    // place 8, crossing the row's end after 5. The assert below stops the test if the walk went
    // wrong, before the key under test is pressed.
    for (int step = 1; step < c.from; ++step)
        key(Qt::Key_Right);
    ASSERT_EQ(focusedPlace(), c.from);
    key(c.key);
    EXPECT_EQ(focusedPlace(), c.to);
    // Places count from 1 and the list from 0, hence the minus one here and below.
    EXPECT_TRUE(ringShown(shown.shownCells()[c.to - 1]));
    // A key that must not move the focus has no old tile that should have lost its ring.
    if (c.to != c.from) {
        EXPECT_FALSE(ringShown(shown.shownCells()[c.from - 1]));
    }
}

// A row holds five tiles. Seven apps give places 1 to 5 and 6 to 9, with "Add Apps" at 8 and "From
// Dock" at 9. Down therefore adds 5: 3 goes to 8, 4 to 9, and 5 would need a tenth tile, so it
// stays. With four apps "Add Apps" ends the first row and "From Dock" is alone in the second, at
// 6, right below 1.
INSTANTIATE_TEST_SUITE_P(
    Grid, PanelMoves,
    testing::Values(MoveCase{"DownFromThirdOfSevenReachesAddApps", 7, 3, Qt::Key_Down, 8},
                    MoveCase{"DownFromFourthReachesFromDock", 7, 4, Qt::Key_Down, 9},
                    MoveCase{"DownUnderAShortRowStays", 7, 5, Qt::Key_Down, 5},
                    MoveCase{"UpFromAddAppsToItsColumn", 7, 8, Qt::Key_Up, 3},
                    MoveCase{"UpFromTheFirstRowStays", 7, 2, Qt::Key_Up, 2},
                    MoveCase{"RightCrossesToTheNextRow", 7, 5, Qt::Key_Right, 6},
                    MoveCase{"LeftCrossesToTheRowAbove", 7, 6, Qt::Key_Left, 5},
                    MoveCase{"LeftFromTheFirstStays", 7, 1, Qt::Key_Left, 1},
                    MoveCase{"RightFromTheLastStays", 7, 9, Qt::Key_Right, 9},
                    MoveCase{"HomeGoesToTheFirst", 7, 7, Qt::Key_Home, 1},
                    MoveCase{"EndGoesToFromDock", 7, 2, Qt::Key_End, 9},
                    MoveCase{"ThreeColumnsOfOneApp", 1, 1, Qt::Key_Right, 2},
                    MoveCase{"FourAppsDownToTheSecondRow", 4, 1, Qt::Key_Down, 6}),
    CaseName());

// The place in at counts from 1 and serves twice: as the tile to delete and as the place where the
// focus must be afterwards.
struct DeleteCase {
    const char* name;
    int apps;
    int at;
    // The name of the tile the focus goes to; empty for "Add Apps".
    QString then;
};

class PanelDelete : public PanelKeys, public testing::WithParamInterface<DeleteCase> {};

TEST_P(PanelDelete, DeleteRemovesTheFocusedAppAndTheFocusStaysInItsPlace) {
    const DeleteCase& c = GetParam();
    const AppGroup group = makeGroup(sampleApps(c.apps));
    show(group);
    for (int step = 1; step < c.at; ++step)
        key(Qt::Key_Right);
    key(Qt::Key_Delete);
    // One app fewer plus the two add tiles makes apps + 1: three apps go from five tiles to four.
    // The focus is only looked at once the grid has caught up with the removal.
    ASSERT_TRUE(waitFor([&] { return view->cells().size() == c.apps + 1; }));
    settle();
    QStringList left = group.apps;
    left.removeAt(c.at - 1);
    EXPECT_EQ(Store::shared().group(group.id)->apps, left);
    // The tile behind the removed one moves up, so the same place now holds another tile.
    EXPECT_EQ(focusedPlace(), c.at);
    // With the last app deleted the focus is on an add tile; the cast then gives null and the
    // empty name matches the case's empty one.
    auto* app = qobject_cast<AppCell*>(QApplication::focusWidget());
    EXPECT_EQ(app ? app->name() : QString(), c.then);
}

// Three apps are Alpha, Bravo and Charlie. Without the first, Bravo is at place 1; without the
// second, Charlie is at 2; without the third, the two left take 1 and 2 and "Add Apps" is at 3.
INSTANTIATE_TEST_SUITE_P(Places, PanelDelete,
                         testing::Values(DeleteCase{"First", 3, 1, QStringLiteral("Bravo")},
                                         DeleteCase{"Middle", 3, 2, QStringLiteral("Charlie")},
                                         DeleteCase{"Last", 3, 3, QString()}),
                         CaseName());

// A group too long for the screen: the panel stays inside the visible frame, and the keyboard
// takes the scrolling grid to its last tile and back to its first.
TEST_F(PanelKeys, EndAndHomeScrollABigGroupToItsLastAndFirstTiles) {
    GroupView& shown = show(makeGroup(manyApps(500)));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(visible.contains(PanelController::shared().window()->geometry()));
    // A tile counts as in view only when its whole rectangle lies inside the viewport. mapTo gives
    // its corner in viewport coordinates, which change as the grid scrolls.
    const auto wholeInView = [&](QWidget* cell) {
        QWidget* viewport = shown.scrollGrid()->viewport();
        return viewport->rect().contains(QRect(cell->mapTo(viewport, QPoint(0, 0)), cell->size()));
    };
    QWidget* first = shown.shownCells().first();
    QWidget* last = shown.shownCells().last();
    // Both must hold before End is pressed: if the last tile were in view already, the checks
    // below would say nothing about scrolling.
    ASSERT_TRUE(wholeInView(first));
    ASSERT_FALSE(wholeInView(last));
    key(Qt::Key_End);
    // 500 apps and the two add tiles.
    EXPECT_EQ(focusedPlace(), 502);
    EXPECT_TRUE(wholeInView(last));
    EXPECT_FALSE(wholeInView(first));
    key(Qt::Key_Home);
    EXPECT_EQ(focusedPlace(), 1);
    EXPECT_TRUE(wholeInView(first));
}

TEST_F(PanelKeys, ReturnOnAddAppsOpensTheChooser) {
    show(makeGroup(sampleApps(2)));
    // Two apps make four places: End goes to 4, and Left goes back to 3, which is "Add Apps".
    key(Qt::Key_End);
    key(Qt::Key_Left);
    ASSERT_EQ(focusedPlace(), 3);
    QString title;
    // Set up before the key that opens the dialog. The callback notes the title and rejects the
    // dialog, and the checks after the key read what it left behind.
    whenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    key(Qt::Key_Return);
    // If no dialog had come up, the title would still be empty and this would fail.
    EXPECT_EQ(title, QStringLiteral("Add Apps to Group"));
    // Cancelling the chooser must leave the panel open.
    EXPECT_TRUE(PanelController::shared().isShown());
}

TEST_F(PanelKeys, ReturnOnFromDockShowsThePicker) {
    const AppGroup group = makeGroup(sampleApps(2));
    show(group);
    key(Qt::Key_End);
    key(Qt::Key_Return);
    // The mode carries the group's id, so this also checks that the picker is for this group and
    // not just that it is showing.
    EXPECT_EQ(PanelController::shared().state().mode(), PanelState::Mode::fromDock(group.id));
    EXPECT_TRUE(PanelController::shared().isShown());
}

TEST_F(PanelKeys, MenuKeyAndShiftF10OpenTheFocusedTilesMenu) {
    show(makeGroup(sampleApps(2)));
    // Both rounds open the menu on the second tile, so a menu that ignored the focus and took the
    // first tile would be noticed.
    for (const auto& [code, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        key(Qt::Key_Right);
        key(code, modifiers);
        QMenu* menu = nullptr;
        // A menu closed in the round before may still be a child of the view, so only a visible
        // one counts.
        for (QMenu* open : view->findChildren<QMenu*>())
            if (open->isVisible())
                menu = open;
        ASSERT_TRUE(menu) << "no menu for key " << code;
        // The parent tells whose menu it is: index 1 is place 2, where Right put the focus.
        EXPECT_EQ(menu->parentWidget(), view->shownCells()[1]);
        QStringList items;
        // Separators are written as "-", so that one list checks the items, their order and their
        // grouping.
        for (QAction* action : menu->actions())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_EQ(items, QStringList({QStringLiteral("Open"), QStringLiteral("Open All Apps"),
                                      QStringLiteral("Show in Finder"), QStringLiteral("-"),
                                      QStringLiteral("Remove from Group")}));
        menu->close();
        settle();
        // Puts the focus back on the tile and then on the first one, so that the next round's
        // Right reaches place 2 again.
        view->shownCells()[1]->setFocus();
        key(Qt::Key_Home);
    }
}

TEST_F(PanelKeys, TabGoesRoundTheHeaderAndTheGrid) {
    show(makeGroup(sampleApps(3)));
    // Starts from the second tile, so that a Tab returning to the first tile would fail the check
    // below.
    key(Qt::Key_Right);
    QWidget* tile = QApplication::focusWidget();
    // Names the focused stop by its button's tool tip. Anything but a SymbolButton reads as
    // "grid", which is why the tile itself is compared too.
    const auto tip = [] {
        QWidget* focused = QApplication::focusWidget();
        return qobject_cast<SymbolButton*>(focused) ? focused->toolTip() : QStringLiteral("grid");
    };
    QStringList order;
    // Four presses go once round: three header buttons, then the grid again.
    for (int step = 0; step < 4; ++step) {
        key(Qt::Key_Tab);
        order.append(tip());
    }
    EXPECT_EQ(order, QStringList({QStringLiteral("Rename group"), QStringLiteral("Open All Apps"),
                                  QStringLiteral("Delete group"), QStringLiteral("grid")}));
    // The grid is one stop, which keeps the tile the keyboard was on.
    EXPECT_EQ(QApplication::focusWidget(), tile);
    // Backwards from the grid comes the header's last button; two more steps back pass "Open All
    // Apps" and end on the pencil.
    key(Qt::Key_Backtab);
    EXPECT_EQ(tip(), QStringLiteral("Delete group"));
    // Return on the pencil starts renaming; typing then goes into the name, not a filter.
    key(Qt::Key_Backtab);
    key(Qt::Key_Backtab);
    ASSERT_EQ(tip(), QStringLiteral("Rename group"));
    key(Qt::Key_Return);
    ASSERT_TRUE(view->editing());
    type(QStringLiteral("xy"));
    EXPECT_FALSE(view->filtering());
    EXPECT_EQ(QApplication::focusWidget(), view->nameField());
}

// Names for the filter's cases, as app bundles of their own.
QStringList appsNamed(const QStringList& names) {
    // One folder serves all the cases, so a name that several of them use, such as "Terminal", is
    // made once and then found.
    const QString folder = viewsHome().file(QStringLiteral("Filter apps"));
    QStringList paths;
    int colour = 0;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".app");
        // The colour moves on only when an app is really made, because the increment is inside the
        // guarded call.
        if (!QFileInfo::exists(path))
            makeSampleApp(folder, name, sampleColor(colour++));
        paths.append(path);
    }
    return paths;
}

// The names in shown are in the order the tiles must appear, which can differ from the group's
// order in apps.
struct FilterCase {
    const char* name;
    QStringList apps;
    QString typed;
    QStringList shown;
};

class PanelFilter : public PanelKeys, public testing::WithParamInterface<FilterCase> {};

TEST_P(PanelFilter, TypingKeepsTheMatchingTilesInRankAndTheSize) {
    const FilterCase& c = GetParam();
    show(makeGroup(appsNamed(c.apps)));
    // Taken before any typing. The filter must leave the window's size alone, even when nothing
    // matches.
    const QSize unfiltered = PanelController::shared().window()->size();
    auto* root = PanelController::shared().window()->findChild<PanelRoot*>();
    ASSERT_TRUE(root);
    // Checked as well as the window's size, since the root could ask for another size while the
    // window still has the old one.
    const QSize fitting = root->sizeHint();
    type(c.typed);
    ASSERT_TRUE(view->filtering());
    EXPECT_EQ(view->filterField()->text(), c.typed);
    EXPECT_TRUE(view->filterField()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view->filterField());
    EXPECT_EQ(shownNames(), c.shown);
    // Only app tiles, each shown, the others hidden; "Add Apps" and "From Dock" among them.
    for (QWidget* cell : view->cells())
        EXPECT_EQ(cell->isVisible(), view->shownCells().contains(cell));
    // shownNames() passes over the add tiles, so it is this count that shows none of them is left.
    EXPECT_EQ(view->shownCells().size(), c.shown.size());
    EXPECT_EQ(view->noMatchLabel()->isVisible(), c.shown.isEmpty());
    if (!c.shown.isEmpty()) {
        // The filter field has the focus at this point, so the chosen tile is read from
        // currentCell() and not from the focus widget.
        EXPECT_EQ(view->currentCell(), view->shownCells().first());
        EXPECT_TRUE(ringShown(view->currentCell()));
    }
    EXPECT_EQ(PanelController::shared().window()->size(), unfiltered);
    EXPECT_EQ(root->sizeHint(), fitting);
}

// A match at the start of any word ranks above one inside a word, and within a rank the group's
// order stays. For "te", Tetris and Photo Terrain match at a word's start and Notes and Monte
// inside one, which gives that order. Case and accents make no difference on either side, and an
// "e" followed by the combining mark U+0301 matches a typed "é".
INSTANTIATE_TEST_SUITE_P(
    Names, PanelFilter,
    testing::Values(FilterCase{"LetterCase",
                               {QStringLiteral("Mailbox"), QStringLiteral("Terminal"),
                                QStringLiteral("GMAIL")},
                               QStringLiteral("MAI"),
                               {QStringLiteral("Mailbox"), QStringLiteral("GMAIL")}},
                    FilterCase{"AccentInTheName",
                               {QStringLiteral("Café"), QStringLiteral("Calendar")},
                               QStringLiteral("cafe"),
                               {QStringLiteral("Café")}},
                    FilterCase{"AccentTyped",
                               {QStringLiteral("Cafe Bar"), QStringLiteral("Calendar")},
                               QStringLiteral("CAFÉ"),
                               {QStringLiteral("Cafe Bar")}},
                    FilterCase{"DecomposedAccentInTheName",
                               {QStringLiteral("Re\u0301sume\u0301"), QStringLiteral("Reader")},
                               QStringLiteral("résumé"),
                               {QStringLiteral("Re\u0301sume\u0301")}},
                    FilterCase{"WordStartsFirst",
                               {QStringLiteral("Context"), QStringLiteral("Text Editor")},
                               QStringLiteral("te"),
                               {QStringLiteral("Text Editor"), QStringLiteral("Context")}},
                    FilterCase{"LaterWordStartsCountAndTheGroupsOrderStays",
                               {QStringLiteral("Notes"), QStringLiteral("Tetris"),
                                QStringLiteral("Monte"), QStringLiteral("Photo Terrain")},
                               QStringLiteral("te"),
                               {QStringLiteral("Tetris"), QStringLiteral("Photo Terrain"),
                                QStringLiteral("Notes"), QStringLiteral("Monte")}},
                    FilterCase{"NoMatch",
                               {QStringLiteral("Mailbox"), QStringLiteral("Terminal")},
                               QStringLiteral("zq"),
                               {}}),
    CaseName());

TEST_F(PanelKeys, NoMatchHintIsSecondaryElevenPixelText) {
    show(makeGroup(appsNamed({QStringLiteral("Mailbox")})));
    type(QStringLiteral("zz"));
    QLabel* hint = view->noMatchLabel();
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("No app matches"));
    EXPECT_EQ(hint->font().pixelSize(), 11);
    // Worked out from the view's own palette, so the check holds under whatever palette the tests
    // run.
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), ViewStyle::secondary(view->palette()));
}

TEST_F(PanelKeys, BackspaceWidensAndArrowsMoveOverTheMatches) {
    show(makeGroup(appsNamed(
        {QStringLiteral("Context"), QStringLiteral("Text Editor"), QStringLiteral("Terminal")})));
    // "tex" starts a word in "Text Editor" and is inside "Context"; "Terminal" does not have it.
    type(QStringLiteral("tex"));
    EXPECT_EQ(shownNames(),
              QStringList({QStringLiteral("Text Editor"), QStringLiteral("Context")}));
    // In a plain line edit this key would move the text cursor; here it must move the ring.
    key(Qt::Key_Right);
    EXPECT_EQ(view->currentCell(), view->shownCells()[1]);
    EXPECT_TRUE(ringShown(view->shownCells()[1]));
    EXPECT_FALSE(ringShown(view->shownCells()[0]));
    // The field keeps the keyboard while the ring moves.
    EXPECT_EQ(QApplication::focusWidget(), view->filterField());
    // With "te" left, "Terminal" matches again, and as a word start it goes ahead of "Context".
    key(Qt::Key_Backspace);
    EXPECT_EQ(view->filterField()->text(), QStringLiteral("te"));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Text Editor"), QStringLiteral("Terminal"),
                                         QStringLiteral("Context")}));
    // The ring was on the second tile; a changed filter takes it back to the first.
    EXPECT_EQ(view->currentCell(), view->shownCells()[0]);
}

TEST_F(PanelKeys, EscapeClearsTheFilterThenClosesThePanel) {
    show(makeGroup(appsNamed({QStringLiteral("Mailbox"), QStringLiteral("Terminal")})));
    // Kept from before the filter, so the comparison below shows that the same tile widgets come
    // back in the same order.
    const QList<QWidget*> all = view->cells();
    type(QStringLiteral("ter"));
    ASSERT_EQ(shownNames(), QStringList({QStringLiteral("Terminal")}));
    // With a filter on, Escape ends the filter and goes no further.
    key(Qt::Key_Escape);
    EXPECT_TRUE(PanelController::shared().isShown());
    EXPECT_FALSE(view->filtering());
    EXPECT_FALSE(view->filterField()->isVisible());
    EXPECT_EQ(view->shownCells(), all);
    for (QWidget* cell : all)
        EXPECT_TRUE(cell->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), all.first());
    // With no filter left, the same key closes the panel.
    key(Qt::Key_Escape);
    EXPECT_FALSE(PanelController::shared().isShown());
}

TEST_F(PanelKeys, APanelShownAgainShowsEveryTile) {
    const AppGroup group =
        makeGroup(appsNamed({QStringLiteral("Mailbox"), QStringLiteral("Terminal")}));
    show(group);
    type(QStringLiteral("ma"));
    ASSERT_TRUE(view->filtering());
    // Closes the panel with the filter still on; Escape would have cleared it first.
    PanelController::shared().close(false);
    show(group);
    EXPECT_FALSE(view->filtering());
    EXPECT_EQ(view->shownCells(), view->cells());
    EXPECT_EQ(QApplication::focusWidget(), view->cells().first());
}

} // namespace

namespace {

// A snapshot's window takes no keyboard, so its picture shows no keyboard place.
TEST(GroupViewSnapshotFocus, AWindowThatTakesNoKeyboardShowsNoRing) {
    const AppGroup group = makeGroup(sampleApps(2));
    QWidget window(nullptr,
                   Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    PanelState state;
    state.setMode(PanelState::Mode::group(group.id));
    auto* root = new PanelRoot(state, true, &window);
    window.resize(root->sizeHint());
    window.show();
    // Activation is asked for all the same, so that a missing ring is due to the window taking no
    // keyboard and not to nobody asking.
    window.activateWindow();
    settle();
    auto* view = qobject_cast<GroupView*>(root->content());
    ASSERT_TRUE(view);
    for (QWidget* cell : view->cells())
        EXPECT_FALSE(ringShown(cell));
}

} // namespace

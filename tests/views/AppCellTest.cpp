// App tiles in a group view with the real store and panel: reordering by the in-panel payload,
// removing, the context menu, missing apps and their names.
#include "views/AppCell.h"

#include "panel/PanelController.h"
#include "views/GroupView.h"
#include "views/PanelRoot.h"
#include "views/SymbolButton.h"
#include "views/ViewFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace {

// Drops text on the tile as a drag from another tile (or another program) would.
bool dropText(AppCell& cell, const QString& text) {
    // Has to outlive both events, which keep only a pointer to it.
    QMimeData data;
    data.setText(text);
    // Enter comes before the drop, as in a real drag. The mark it puts on the tile is read between
    // the two events because the drop must clear it again.
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&cell, &enter);
    const bool marked = cell.dropBefore();
    QDropEvent dropped(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&cell, &dropped);
    EXPECT_FALSE(cell.dropBefore());
    // True only when the tile both showed the mark and accepted the drop.
    return marked && dropped.isAccepted();
}

// A view over a stored group of four apps, numbered 0 to 3 in the comments below. The tests act on
// the tiles and then read the result from the store.
class AppCellReorder : public testing::Test {
  protected:
    void SetUp() override {
        group = makeGroup(sampleApps(4));
        view = std::make_unique<GroupView>(group, state);
        view->show();
    }
    // Counts tiles in the order findChildren lists them, looked up afresh on each call; the index
    // must be below the number of tiles.
    AppCell& tile(int index) { return *view->findChildren<AppCell*>()[index]; }
    // Reads the store each time, since `group` stays the copy made in SetUp.
    QStringList storedApps() const { return Store::shared().group(group.id)->apps; }
    // Expects the tile to take the text in every case, even when it moves nothing: whether the
    // text meant anything shows only in the stored order.
    void dropOn(int index, const QString& text) {
        EXPECT_TRUE(dropText(tile(index), text));
        settle();
        // Gives the view the group as it is now stored, so that a later tile(index) follows the
        // new order.
        view->setGroup(*Store::shared().group(group.id));
    }

    AppGroup group;
    PanelState state;
    // Declared last, so the view is destroyed before the state it was built with.
    std::unique_ptr<GroupView> view;
};

TEST_F(AppCellReorder, ThirdAppDroppedOnTheFirstComesFirst) {
    // A dropped app goes in front of the tile it lands on: 0, 1, 2, 3 with 2 dropped on 0 becomes
    // 2, 0, 1, 3.
    dropOn(0, AppCell::payloadPrefix + sampleApp(2));
    EXPECT_EQ(storedApps(), QStringList({sampleApp(2), sampleApp(0), sampleApp(1), sampleApp(3)}));
    // The grid shows the new order.
    EXPECT_EQ(tile(0).path(), sampleApp(2));
    EXPECT_EQ(tile(1).path(), sampleApp(0));
}

TEST_F(AppCellReorder, ATileDroppedOnItselfGoesToTheEnd) {
    // An app cannot stand in front of itself, so this is not a drop without effect: 0, 1, 2, 3
    // becomes 0, 2, 3, 1.
    dropOn(1, AppCell::payloadPrefix + sampleApp(1));
    EXPECT_EQ(storedApps(), QStringList({sampleApp(0), sampleApp(2), sampleApp(3), sampleApp(1)}));
}

TEST_F(AppCellReorder, DropsThatMoveNothing) {
    // Compared once after all four drops, so the last case counts on the earlier ones having left
    // app 3 at the end, where a drop on itself puts it again.
    const QStringList before = storedApps();
    dropOn(1, AppCell::payloadPrefix + sampleApp(9));           // not in the group
    dropOn(1, QStringLiteral("just some words"));               // no payload
    dropOn(1, QStringLiteral(" corvella-app:") + sampleApp(3)); // prefix not first
    dropOn(3, AppCell::payloadPrefix + sampleApp(3));           // the last before itself
    EXPECT_EQ(storedApps(), before);
}

TEST_F(AppCellReorder, TheDragCarriesThePayloadAsPlainTextOnly) {
    // The caller owns the returned data; in a real drag the drag object would take it over.
    std::unique_ptr<QMimeData> payload(tile(1).dragPayload());
    EXPECT_EQ(payload->formats(), QStringList{QStringLiteral("text/plain")});
    // The prefix is written out here and not taken from AppCell::payloadPrefix, so that changing
    // the constant makes this test fail.
    EXPECT_EQ(payload->text(), QStringLiteral("corvella-app:") + sampleApp(1));
}

TEST_F(AppCellReorder, FilesDraggedInAreLeftToTheGroupView) {
    QMimeData data;
    // QMimeData::hasText is true for a list of files as well, so a tile that asked only that would
    // mistake this drag for an app being moved.
    data.setUrls({QUrl::fromLocalFile(sampleApp(5))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&tile(0), &enter);
    EXPECT_FALSE(tile(0).dropBefore());
    // The event goes on to the view around the tile, which takes files.
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->dropTarget());
}

TEST_F(AppCellReorder, HoverShowsTheRemoveButtonWhichRemovesAtOnce) {
    AppCell& cell = tile(2);
    EXPECT_FALSE(cell.removeButton()->isVisible());
    // Sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&cell, &enter);
    EXPECT_TRUE(cell.hover());
    ASSERT_TRUE(cell.removeButton()->isVisible());
    EXPECT_EQ(cell.removeButton()->toolTip(), QStringLiteral("Remove from group"));
    // QRect's right edge is its last column, so the button leaves two free columns at the tile's
    // right (tileWidth - 2 and tileWidth - 1) and one free row above it.
    EXPECT_EQ(cell.removeButton()->geometry().topRight(), QPoint(AppCell::tileWidth - 3, 1));
    QTest::mouseClick(cell.removeButton(), Qt::LeftButton);
    // Nothing is awaited after the click: the app must be out of the store by the time the click
    // returns.
    EXPECT_EQ(storedApps(), QStringList({sampleApp(0), sampleApp(1), sampleApp(3)}));
}

TEST_F(AppCellReorder, LeavingHidesTheHighlightAndTheButton) {
    AppCell& cell = tile(0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&cell, &enter);
    // A plain QEvent is enough, as leaving carries no position.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&cell, &leave);
    EXPECT_FALSE(cell.hover());
    EXPECT_FALSE(cell.removeButton()->isVisible());
}

TEST_F(AppCellReorder, ContextMenuEntriesInOrder) {
    std::unique_ptr<QMenu> menu(tile(3).makeContextMenu(nullptr));
    QStringList titles;
    // A separator is an action too and takes up an index. With "Open" at 0, the line is at 3 and
    // "Remove from Group" at 4, which is the index triggered below.
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, QStringList({QStringLiteral("Open"), QStringLiteral("Open All Apps"),
                                   QStringLiteral("Show in Finder"), QStringLiteral("—"),
                                   QStringLiteral("Remove from Group")}));
    menu->actions()[4]->trigger();
    EXPECT_EQ(storedApps(), QStringList({sampleApp(0), sampleApp(1), sampleApp(2)}));
}

struct NameCase {
    const char* name;
    QString file;
    QString shown;
};

class AppCellName : public testing::TestWithParam<NameCase> {};

// Only one ending is cut, and only in lower case: "My.app.app" becomes "My.app", while "Loud.APP"
// stays whole.
TEST_P(AppCellName, DisplayNameLosesOnlyAFinalDotApp) {
    const QString path = viewsHome().file(QStringLiteral("Names/")) + GetParam().file;
    // Made as a folder, like a bundle, so the tile is given a path that exists.
    QDir().mkpath(path);
    EXPECT_EQ(AppCell(path, QStringLiteral("00000000")).name(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AppCellName,
    testing::Values(NameCase{"App", QStringLiteral("Safari.app"), QStringLiteral("Safari")},
                    NameCase{"UpperCase", QStringLiteral("Loud.APP"), QStringLiteral("Loud.APP")},
                    NameCase{"Other", QStringLiteral("Tool.bundle"), QStringLiteral("Tool.bundle")},
                    NameCase{"DoubleDot", QStringLiteral("My.app.app"), QStringLiteral("My.app")}),
    CaseName());

// Tiles inside the real panel, for what closes it.
class AppCellInPanel : public InPanelTest {
  protected:
    // Presents the group in the shared panel and returns its first tile, so the group must hold at
    // least one app.
    AppCell& show(const AppGroup& group) {
        presentGroup(group);
        PanelController& panel = PanelController::shared();
        return *panel.window()->findChildren<AppCell*>().first();
    }
};

TEST_F(AppCellInPanel, ShowInFinderClosesWithoutRecordingAClose) {
    const AppGroup group = makeGroup({sampleApp(0)});
    AppCell& cell = show(group);
    ASSERT_TRUE(PanelController::shared().isShown());
    std::unique_ptr<QMenu> menu(cell.makeContextMenu(nullptr));
    // Index 2 is "Show in Finder".
    menu->actions()[2]->trigger();
    EXPECT_FALSE(PanelController::shared().isShown());
    // Closes are looked up by "g:" and the group's id; this way of closing must leave nothing
    // under that key.
    EXPECT_FALSE(PanelController::shared().justClosed(QStringLiteral("g:") + group.id));
}

TEST_F(AppCellInPanel, MissingAppIsDimmedExplainedAndKeepsThePanelOnAClick) {
    // Nothing creates this path, so the name the tile shows can come only from the path itself.
    const QString gone = viewsHome().file(QStringLiteral("Gone/Vanished.app"));
    const AppGroup group = makeGroup({gone});
    AppCell& cell = show(group);
    EXPECT_FALSE(cell.exists());
    EXPECT_EQ(cell.iconOpacity(), 0.35);
    EXPECT_EQ(cell.name(), QStringLiteral("Vanished"));
    EXPECT_EQ(cell.tooltipText(), QStringLiteral("Vanished is no longer on this Mac"));
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(39, 30));
    EXPECT_TRUE(PanelController::shared().isShown());
}

TEST_F(AppCellInPanel, AppDeletedWhileShownIsMissingWhenThePanelIsPresentedAgain) {
    // An app of its own, because the test deletes it and the sample apps serve other tests too.
    const QString app = makeSampleApp(viewsHome().file(QStringLiteral("Deleted")),
                                      QStringLiteral("Fleeting"), Qt::darkCyan);
    const AppGroup group = makeGroup({app});
    AppCell& cell = show(group);
    ASSERT_TRUE(cell.exists());
    ASSERT_TRUE(QDir(app).removeRecursively());
    PanelController::shared().close(false);
    // The same tile, kept by the group view, reads the app again.
    EXPECT_EQ(&show(group), &cell);
    EXPECT_FALSE(cell.exists());
    EXPECT_EQ(cell.iconOpacity(), 0.35);
    EXPECT_EQ(cell.name(), QStringLiteral("Fleeting"));
    EXPECT_EQ(cell.tooltipText(), QStringLiteral("Fleeting is no longer on this Mac"));
}

// A desktop entry's tile: its Name, and missing as a missing bundle is.
struct EntryTileCase {
    const char* name;
    QString file;
    std::optional<QByteArray> lines; // after the group header; nothing: no file at all
    QString shown;
    bool missing;
};

// AppCellInPanel is already a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class EntryTile : public AppCellInPanel, public testing::WithParamInterface<EntryTileCase> {};

TEST_P(EntryTile, ShowsTheEntrysNameAndIsMissingAsABundleIs) {
    const QString path = viewsHome().file(QStringLiteral("Entries/")) + GetParam().file;
    // Clears away an earlier file of that name, without which the case that expects no file could
    // find one.
    QFile::remove(path);
    if (GetParam().lines)
        writeAll(path, "[Desktop Entry]\n" + *GetParam().lines);
    const AppGroup group = makeGroup({path});
    AppCell& cell = show(group);
    EXPECT_EQ(cell.name(), GetParam().shown);
    EXPECT_EQ(cell.exists(), !GetParam().missing);
    EXPECT_EQ(cell.iconOpacity(), GetParam().missing ? 0.35 : 1.0);
    EXPECT_EQ(cell.tooltipText(),
              GetParam().missing ? GetParam().shown + QStringLiteral(" is no longer on this Mac")
                                 : GetParam().shown);
    // Only missing entries are clicked here. A click on a working one starts its program and
    // closes the panel, which the next test covers.
    if (GetParam().missing) {
        QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(39, 30));
        EXPECT_TRUE(PanelController::shared().isShown());
    }
}

// Missing does not depend on Exec, which names /bin/true in each row that has a file. A TryExec
// program that is not found or Hidden=true is enough, and the tile still shows the entry's Name;
// without a Name or a file it shows the file name less ".desktop".
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTile,
    testing::Values(EntryTileCase{"Name", QStringLiteral("editor.desktop"),
                                  "Type=Application\nName=Text Editor\nExec=/bin/true\n",
                                  QStringLiteral("Text Editor"), false},
                    EntryTileCase{"NoNameShowsTheFileName", QStringLiteral("tool.desktop"),
                                  "Type=Application\nExec=/bin/true\n", QStringLiteral("tool"),
                                  false},
                    EntryTileCase{"TryExecFound", QStringLiteral("found.desktop"),
                                  "Type=Application\nName=Found\nTryExec=sh\nExec=/bin/true\n",
                                  QStringLiteral("Found"), false},
                    EntryTileCase{"FileGone", QStringLiteral("gone.desktop"), std::nullopt,
                                  QStringLiteral("gone"), true},
                    EntryTileCase{"TryExecNotFound", QStringLiteral("tryexec.desktop"),
                                  "Type=Application\nName=Lost\nTryExec=corvella-no-such-program\n"
                                  "Exec=/bin/true\n",
                                  QStringLiteral("Lost"), true},
                    EntryTileCase{"BecameHidden", QStringLiteral("hidden.desktop"),
                                  "Type=Application\nName=Hid\nExec=/bin/true\nHidden=true\n",
                                  QStringLiteral("Hid"), true}),
    CaseName());

TEST_F(AppCellInPanel, ClickOnAnEntryStartsItAndClosesThePanel) {
    const QString opened = viewsHome().file(QStringLiteral("Entries/opened"));
    // The file is the sign that the program ran, so one left from before would let the wait below
    // succeed at once.
    QFile::remove(opened);
    const QString path = viewsHome().file(QStringLiteral("Entries/start.desktop"));
    writeAll(path, "[Desktop Entry]\nType=Application\nName=Start\nExec=touch " +
                       QFile::encodeName(opened) + "\n");
    AppCell& cell = show(makeGroup({path}));
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(39, 30));
    // The panel must be closed as soon as the click returns, while the program runs in its own
    // process and is given up to 30 seconds to leave its file.
    EXPECT_FALSE(PanelController::shared().isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(opened); }, 30000));
}

TEST_F(AppCellInPanel, EscapeWhileRenamingStaysInTheFieldThenClosesThePanel) {
    const AppGroup group = makeGroup({sampleApp(0)});
    show(group);
    QWidget* window = PanelController::shared().window();
    auto* view = window->findChild<GroupView*>();
    ASSERT_TRUE(view);
    view->beginEdit();
    // Keys go to whichever widget has the focus, so Escape is held back until the name field has
    // it.
    ASSERT_TRUE(waitFor([&] { return view->nameField()->hasFocus(); }));
    // Sent to the window and not to the field, so that Qt routes it as it would a real key press.
    // The first Escape ends only the renaming; the second, with no edit open, closes the panel.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(view->editing());
    EXPECT_TRUE(PanelController::shared().isShown());
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(PanelController::shared().isShown());
}

} // namespace

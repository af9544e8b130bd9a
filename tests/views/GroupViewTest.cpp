// The group view with the real store in a temporary home: the grid's rows and the view's
// fitting size, renaming, and app files dropped on it.
#include "views/GroupView.h"

#include "panel/PanelState.h"
#include "views/AddCell.h"
#include "views/AppCell.h"
#include "views/PanelRoot.h"
#include "views/ViewFixtures.h"
#include "views/ViewStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

// A row as text: "A" for an app, "+" for "Add Apps", "D" for "From Dock".
QStringList rowsAsText(const QList<QList<GroupView::Tile>>& rows) {
    QStringList text;
    for (const auto& row : rows) {
        // One string per row lets a single comparison catch both a wrong row break and a wrong
        // tile order: eight apps give "AAAAA" and "AAA+D".
        QString line;
        for (const GroupView::Tile& tile : row)
            line += tile.kind == GroupView::Tile::Kind::App   ? QLatin1Char('A')
                    : tile.kind == GroupView::Tile::Kind::Add ? QLatin1Char('+')
                                                              : QLatin1Char('D');
        text.append(line);
    }
    return text;
}

// The width is that of the whole root, so it includes whatever the root and the view put around
// the grid.
struct LayoutCase {
    const char* name;
    int apps;
    int width;
    QStringList rows;
};

class GroupViewLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(GroupViewLayout, RowsAndFittingWidthFollowTheAppCount) {
    const LayoutCase& c = GetParam();
    const AppGroup group = makeGroup(sampleApps(c.apps));
    PanelState state;
    // Set before the root is made, so that the root's content is the group view from the start and
    // can be cast below.
    state.setMode(PanelState::Mode::group(group.id));
    PanelRoot root(state, false);
    auto* view = qobject_cast<GroupView*>(root.content());
    ASSERT_TRUE(view);
    EXPECT_EQ(rowsAsText(view->rows()), c.rows);
    // The size the panel takes is the root's fitting size.
    EXPECT_EQ(root.sizeHint().width(), c.width);
    // Counts child widgets, apart from what rows() reports.
    EXPECT_EQ(view->findChildren<AppCell*>().size(), c.apps);
    // findChildren goes through the children in order, so the two indexes also fix that "Add Apps"
    // comes before "From Dock".
    const QList<AddCell*> adders = view->findChildren<AddCell*>();
    ASSERT_EQ(adders.size(), 2);
    EXPECT_EQ(adders[0]->title(), QStringLiteral("Add Apps"));
    EXPECT_EQ(adders[0]->toolTip(), QStringLiteral("Choose apps to add"));
    EXPECT_EQ(adders[1]->title(), QStringLiteral("From Dock"));
    EXPECT_EQ(adders[1]->toolTip(), QStringLiteral("Add apps that are in your Dock"));
    // The root is never shown in this test, so isVisible() would be false for every label.
    // isVisibleTo(view) asks whether the label would show if the view did.
    bool hintShown = false;
    for (QLabel* label : view->findChildren<QLabel*>())
        hintShown =
            hintShown || (label->isVisibleTo(view) &&
                          label->text() == QStringLiteral("Drop apps on this group's Dock icon or "
                                                          "here, or use Add Apps or From Dock."));
    // The hint belongs to the empty group alone; a single app is enough to remove it.
    EXPECT_EQ(hintShown, c.apps == 0);
}

// Each column adds 82: three tiles take 270, four 352 and five 434. An empty group has only two
// tiles but still gets the width of three. Five is the most in a row, so with four apps "Add Apps"
// ends the first row and "From Dock" starts a second one, while eight apps fill two rows exactly.
INSTANTIATE_TEST_SUITE_P(
    Apps, GroupViewLayout,
    testing::Values(LayoutCase{"Empty", 0, 270, {QStringLiteral("+D")}},
                    LayoutCase{"One", 1, 270, {QStringLiteral("A+D")}},
                    LayoutCase{"Two", 2, 352, {QStringLiteral("AA+D")}},
                    LayoutCase{"Three", 3, 434, {QStringLiteral("AAA+D")}},
                    LayoutCase{"Four", 4, 434, {QStringLiteral("AAAA+"), QStringLiteral("D")}},
                    LayoutCase{
                        "Eight", 8, 434, {QStringLiteral("AAAAA"), QStringLiteral("AAA+D")}}),
    CaseName());

TEST(GroupViewLayout, FirstAppRemovesTheHintAndTheViewRefits) {
    const AppGroup group = makeGroup({});
    PanelState state;
    state.setMode(PanelState::Mode::group(group.id));
    PanelRoot root(state, false);
    const int emptyHeight = root.sizeHint().height();
    // Only the store is written to. Nothing here calls setGroup(), so the root has to follow the
    // store's change by itself.
    Store::shared().add({sampleApp(0)}, group.id);
    settle();
    // Both "+D" and "A+D" take the least width, so the height is the only part of the size that
    // can show the hint is gone.
    EXPECT_EQ(root.sizeHint().width(), 270);
    // The same single row of tiles, without the hint below it.
    EXPECT_LT(root.sizeHint().height(), emptyHeight);
    EXPECT_EQ(qobject_cast<GroupView*>(root.content())->findChildren<AppCell*>().size(), 1);
}

TEST(GroupViewLayout, HoverBrightensTheAddTile) {
    AddCell cell(QStringLiteral("Add Apps"), QStringLiteral("plus"), {}, [] {});
    EXPECT_EQ(cell.outlineOpacity(), 0.5);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The events are sent by hand, because the cell is never shown and no real pointer crosses it.
    QCoreApplication::sendEvent(&cell, &enter);
    EXPECT_EQ(cell.outlineOpacity(), 0.9);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&cell, &leave);
    EXPECT_EQ(cell.outlineOpacity(), 0.5);
}

// The names the grid's app tiles show, in grid order.
QStringList tileNames(const GroupView& view) {
    // Goes through cells() and not shownCells(), so tiles hidden by a filter would be listed too.
    QStringList names;
    for (QWidget* cell : view.cells())
        if (auto* app = qobject_cast<AppCell*>(cell))
            names.append(app->name());
    return names;
}

TEST(GroupViewUpdate, KeepsTheTilesOfAppsThatStayAndShowsTheNewOrder) {
    const AppGroup group = makeGroup(sampleApps(4));
    PanelState state;
    GroupView view(group, state);
    // Kept as pointers, because the test is about which widgets survive and not only about which
    // names show.
    const QList<QWidget*> before = view.cells();
    ASSERT_EQ(before.size(), 6);

    // Delta to the front, Bravo out, Echo and Foxtrot in.
    Store::shared().move(sampleApp(3), sampleApp(0), group.id);
    // The group goes from Alpha, Bravo, Charlie, Delta to Delta first, then loses Bravo, then
    // gains Echo and Foxtrot at the end.
    Store::shared().remove(sampleApp(1), group.id);
    Store::shared().add({sampleApp(4), sampleApp(5)}, group.id);
    // The count goes from 4 to 3 with the removal and reaches 5 only when both new apps are in, so
    // this cannot pass too early.
    ASSERT_TRUE(waitFor([&] { return Store::shared().group(group.id)->apps.size() == 5; }));
    // This view has no PanelRoot around it, so the test hands it the changed group itself.
    view.setGroup(*Store::shared().group(group.id));
    settle();

    EXPECT_EQ(tileNames(view), QStringList({QStringLiteral("Delta"), QStringLiteral("Alpha"),
                                            QStringLiteral("Charlie"), QStringLiteral("Echo"),
                                            QStringLiteral("Foxtrot")}));
    const QList<QWidget*> after = view.cells();
    ASSERT_EQ(after.size(), 7);
    // The old indexes are Alpha 0, Bravo 1, Charlie 2, Delta 3. Delta's widget must now be first,
    // then Alpha's, then Charlie's; the two new apps must have widgets that were not there before.
    EXPECT_EQ(after[0], before[3]);
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_FALSE(before.contains(after[3]));
    EXPECT_FALSE(before.contains(after[4]));
    // "Add Apps" and "From Dock" stay too, after the apps.
    EXPECT_EQ(after[5], before[4]);
    EXPECT_EQ(after[6], before[5]);
    // Counts child widgets, so a tile for Bravo that had left the grid but still hung on the view
    // would be found.
    EXPECT_EQ(view.findChildren<AppCell*>().size(), 5);
    EXPECT_EQ(rowsAsText(view.rows()),
              QStringList({QStringLiteral("AAAAA"), QStringLiteral("+D")}));

    // A rename reaches the header and leaves every tile alone.
    Store::shared().rename(group.id, group.name + QStringLiteral(" Later"));
    view.setGroup(*Store::shared().group(group.id));
    // Compares pointers: a change of name alone must not rebuild or reorder a tile.
    EXPECT_EQ(view.cells(), after);
}

TEST(GroupViewUpdate, TheReusedPanelShowsEachGroupsOwnTiles) {
    // Neither group is in alphabetical order, so tiles sorted by name would be noticed.
    const AppGroup first = makeGroup({sampleApp(6), sampleApp(2), sampleApp(7)});
    const AppGroup second = makeGroup({sampleApp(9), sampleApp(8)});
    PanelState state;
    PanelRoot root(state, false);
    state.setMode(PanelState::Mode::group(first.id));
    settle();
    auto* view = qobject_cast<GroupView*>(root.content());
    ASSERT_TRUE(view);
    // Editing is left on while the mode changes, so that the checks further down can show that it
    // does not carry over to the second group.
    view->beginEdit();
    EXPECT_EQ(tileNames(*view), QStringList({QStringLiteral("Golf"), QStringLiteral("Charlie"),
                                             QStringLiteral("Hotel")}));

    state.setMode(PanelState::Mode::group(second.id));
    settle();
    // The same widget as before: the root keeps its group view and gives it the other group.
    EXPECT_EQ(root.content(), view);
    EXPECT_EQ(view->group().id, second.id);
    EXPECT_EQ(tileNames(*view), QStringList({QStringLiteral("Juliet"), QStringLiteral("India")}));
    EXPECT_EQ(view->findChildren<AppCell*>().size(), 2);
    // As a view made for it: not editing, its own name.
    EXPECT_FALSE(view->editing());
    EXPECT_EQ(view->draft(), QString());
    // Two apps and the two add tiles make four columns.
    EXPECT_EQ(root.sizeHint().width(), 352);

    // Through the picker and back to the first group.
    state.setMode(PanelState::Mode::fromDock(second.id));
    settle();
    state.setMode(PanelState::Mode::group(first.id));
    settle();
    // The view also outlasts the time spent in the picker's mode.
    EXPECT_EQ(root.content(), view);
    EXPECT_EQ(tileNames(*view), QStringList({QStringLiteral("Golf"), QStringLiteral("Charlie"),
                                             QStringLiteral("Hotel")}));
    // Three apps make five columns, so the width has grown again from the second group's 352.
    EXPECT_EQ(root.sizeHint().width(), 434);
}

// Renaming from the header.
class GroupViewRename : public testing::Test {
  protected:
    // The group has no apps, since these tests use only the header. Each test gets a group and a
    // view of its own.
    void SetUp() override {
        group = makeGroup({});
        view = std::make_unique<GroupView>(group, state);
        view->show();
    }
    // Pasted rather than typed: the text may hold line breaks.
    void type(const QString& text) {
        // insert() replaces the selection, so selecting everything first makes the text the whole
        // name.
        view->nameField()->selectAll();
        view->nameField()->insert(text);
    }
    // Asks the store each time, because the fixture's group is a copy that a rename in the store
    // does not change.
    QString storedName() const { return Store::shared().group(group.id)->name; }

    AppGroup group;
    PanelState state;
    // Declared after the state it is built with, so it is destroyed before it.
    std::unique_ptr<GroupView> view;
};

TEST_F(GroupViewRename, NameThatCleansToTheSameEndsEditingWithoutTheStore) {
    // Both texts only add white space around the current name: spaces and a line break in one, a
    // tab in the other.
    for (const QString& typed :
         {QStringLiteral("  %1 \n").arg(group.name), group.name + QStringLiteral("\t")}) {
        view->beginEdit();
        ASSERT_TRUE(view->editing());
        EXPECT_EQ(view->draft(), group.name);
        type(typed);
        // Made after the typing and just before Return, so it counts what the commit alone does to
        // the store.
        QSignalSpy changes(&Store::shared(), &Store::groupsWillChange);
        QTest::keyClick(view->nameField(), Qt::Key_Return);
        EXPECT_FALSE(view->editing());
        EXPECT_EQ(changes.count(), 0);
    }
}

TEST_F(GroupViewRename, SlashesAndColonsCleanToTheCurrentName) {
    Store::shared().rename(group.id, QStringLiteral("Mail-Chat-%1").arg(group.id));
    group = *Store::shared().group(group.id);
    // The view gets the renamed group before editing starts, so that it works from the new name.
    view->setGroup(group);
    view->beginEdit();
    // The slash and the colon each become "-", which gives the name stored above. The id in both
    // keeps the name from being another group's.
    type(QStringLiteral("Mail/Chat:%1").arg(group.id));
    QSignalSpy changes(&Store::shared(), &Store::groupsWillChange);
    view->commit();
    EXPECT_FALSE(view->editing());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(GroupViewRename, CaseOnlyRenameReachesTheStore) {
    view->beginEdit();
    // Differs from the current name in case alone. Unlike the names that clean to the same text,
    // this one has to be written, and the group's own old name must not make it count as taken.
    type(group.name.toUpper());
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    EXPECT_FALSE(view->editing());
    EXPECT_FALSE(view->nameError());
    EXPECT_EQ(storedName(), group.name.toUpper());
}

TEST_F(GroupViewRename, DuplicateShowsTheStoresMessageAndKeepsTheField) {
    const AppGroup other = makeGroup({});
    view->beginEdit();
    // The spaces tell the two texts apart: the draft must keep them as typed, while the message
    // gives the name without them.
    type(QStringLiteral(" %1 ").arg(other.name));
    view->commit();
    EXPECT_TRUE(view->editing());
    EXPECT_EQ(view->draft(), QStringLiteral(" %1 ").arg(other.name));
    EXPECT_EQ(view->nameError(), QStringLiteral("You already have a group called ") + other.name);
    const QList<QLabel*> labels = view->findChildren<QLabel*>();
    // Looks for a label that shows the message, since nameError() alone would not prove that it is
    // on the view.
    const auto shown = std::find_if(labels.begin(), labels.end(), [&](QLabel* label) {
        return label->isVisibleTo(view.get()) && label->text() == *view->nameError();
    });
    ASSERT_NE(shown, labels.end());
    EXPECT_EQ((*shown)->palette().color(QPalette::WindowText),
              ViewStyle::errorRed(view->palette()));
    // The refused name must not have reached the store.
    EXPECT_EQ(storedName(), group.name);

    // Escape leaves the field and clears the message; the typed text stays for next time.
    QTest::keyClick(view->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(view->editing());
    EXPECT_FALSE(view->nameError());
    EXPECT_EQ(view->draft(), QStringLiteral(" %1 ").arg(other.name));
}

TEST_F(GroupViewRename, EmptyNameIsRefusedWithTheStoresMessage) {
    view->beginEdit();
    type(QStringLiteral("   "));
    // Commits with the button, where the other tests use Return or commit(). findChild takes the
    // first QPushButton it meets, so adding another to the view could change which one is clicked.
    QTest::mouseClick(view->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_TRUE(view->editing());
    // The expected text comes from the store's own check of the same input, so a new wording needs
    // no change here.
    EXPECT_EQ(view->nameError(), Store::shared().validate(QStringLiteral("   ")));
}

// Files dropped on the view from another program.
class GroupViewDrop : public testing::Test {
  protected:
    // Starts with one app, so that a drop can include an app that is already there and the new
    // ones can be seen to join behind it.
    void SetUp() override {
        group = makeGroup({sampleApp(0)});
        view = std::make_unique<GroupView>(group, state);
        // drop() aims at the middle of the view's width, so the view needs its real size first.
        view->resize(view->sizeHint());
        view->show();
    }
    // Drags the files over the view and drops them, as the window system delivers a drag.
    bool drop(const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPointF at(view->width() / 2.0, 20);
        // The enter event comes first, and dropTarget() is read before the drop, because the
        // highlight must be on while the files hover and off once they have landed.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.get(), &enter);
        hovered = view->dropTarget();
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.get(), &dropped);
        // Says only that the view took the drop, which it does even when no file is usable. What
        // joined the group has to be waited for in storedApps().
        return dropped.isAccepted();
    }
    QStringList storedApps() const { return Store::shared().group(group.id)->apps; }

    AppGroup group;
    PanelState state;
    std::unique_ptr<GroupView> view;
    // What dropTarget() said during the last drop() call, between entering and dropping.
    bool hovered = false;
};

TEST_F(GroupViewDrop, OnlyAppBundlesJoinAndLinksCountAsTheirApps) {
    const QString folder = viewsHome().file(QStringLiteral("Drops"));
    const QString document = folder + QStringLiteral("/Notes.txt");
    writeAll(document, "notes");
    QDir().mkpath(folder + QStringLiteral("/Folder"));
    // The link has a name ending in ".app", but the path expected in the group is that of its
    // target, sampleApp(2).
    const QString link = folder + QStringLiteral("/Charlie link.app");
    ASSERT_TRUE(QFile::link(sampleApp(2), link));
    // Made as "LOUD.app" and then renamed, to check that an ending in capitals counts too.
    const QString upper = makeSampleApp(folder, QStringLiteral("LOUD"), Qt::darkRed);
    const QString renamedUpper = folder + QStringLiteral("/LOUD.APP");
    ASSERT_TRUE(QDir().rename(upper, renamedUpper));

    // Six paths, of which three join: the text file and the plain folder are no apps, and
    // sampleApp(0) is in the group already. The slash at the end of the renamed bundle's path must
    // not be stored.
    EXPECT_TRUE(drop({document, sampleApp(1), folder + QStringLiteral("/Folder"), link,
                      sampleApp(0), renamedUpper + QStringLiteral("/")}));
    EXPECT_TRUE(hovered);
    EXPECT_FALSE(view->dropTarget());
    // The app from the start plus the three new ones. The files are checked after drop() has
    // returned, so the count has to be waited for.
    ASSERT_TRUE(waitFor([&] { return storedApps().size() == 4; }));
    // The order is the order the checks ended in; the set is what counts.
    QStringList added = storedApps().mid(1);
    added.sort();
    QStringList expected = {sampleApp(1), sampleApp(2), renamedUpper};
    expected.sort();
    EXPECT_EQ(added, expected);
    // The app that was there keeps its place, though it was dropped again.
    EXPECT_EQ(storedApps().first(), sampleApp(0));
}

TEST_F(GroupViewDrop, ApplicationEntriesJoinAndOtherEntriesAreDropped) {
    const QString folder = viewsHome().file(QStringLiteral("Entry drops/"));
    const QString editor = folder + QStringLiteral("Editor.desktop");
    writeAll(editor, "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true\n");
    const QString link = folder + QStringLiteral("Editor link");
    // A link to an entry that is dropped as well, so the two together must add one app.
    ASSERT_TRUE(QFile::link(editor, link));
    const QString site = folder + QStringLiteral("site.desktop");
    // A proper entry, but its type is Link and not Application.
    writeAll(site, "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    const QString hidden = folder + QStringLiteral("hidden.desktop");
    writeAll(hidden, "[Desktop Entry]\nType=Application\nName=H\nExec=/bin/true\nHidden=true\n");
    const QString latin1 = folder + QStringLiteral("latin1.desktop");
    // The byte E9 is "é" in Latin-1, but here it is not valid UTF-8, which desktop entries have to
    // be.
    writeAll(latin1, "[Desktop Entry]\nType=Application\nName=Caf\xe9\nExec=/bin/true\n");
    const QString pipe = folder + QStringLiteral("pipe.desktop");
    // A named pipe with an entry's file name. Opening one for reading normally blocks until
    // somebody writes to it, so a loader that did so would hang and the waits below would run out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    // Eight paths, two new apps: the editor, which its link repeats, and sampleApp(1). The other
    // five are the web link, the hidden entry, the Latin-1 one, the pipe and a file that does not
    // exist.
    EXPECT_TRUE(drop({site, link, hidden, sampleApp(1), latin1, pipe, editor,
                      folder + QStringLiteral("gone.desktop")}));
    ASSERT_TRUE(waitFor([&] { return storedApps().size() == 3; }));
    // A later drop shows the loader has finished the first one by then.
    EXPECT_TRUE(drop({sampleApp(3)}));
    ASSERT_TRUE(waitFor([&] { return storedApps().size() == 4; }));
    // Takes the first drop's two apps and leaves out the one from the later drop, which is checked
    // by itself as the last.
    QStringList added = storedApps().mid(1, 2);
    added.sort();
    QStringList expected = {editor, sampleApp(1)};
    expected.sort();
    EXPECT_EQ(added, expected);
    EXPECT_EQ(storedApps().first(), sampleApp(0));
    EXPECT_EQ(storedApps().last(), sampleApp(3));
}

TEST_F(GroupViewDrop, NothingUsableChangesNothing) {
    const QString document = viewsHome().file(QStringLiteral("Drops/Report.pdf"));
    writeAll(document, "%PDF");
    // Watches both drops, so a change made for the unusable files would raise the count above the
    // single one expected.
    QSignalSpy changes(&Store::shared(), &Store::groupsWillChange);
    // The drop is accepted although neither the document nor the folder is an app.
    EXPECT_TRUE(drop({document, viewsHome().file(QStringLiteral("Drops"))}));
    // A later drop with an app shows the loader has finished the first one by then.
    EXPECT_TRUE(drop({sampleApp(3)}));
    ASSERT_TRUE(waitFor([&] { return storedApps().size() == 2; }));
    settle();
    // The one change is the later drop's app.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(GroupViewDrop, PlainTextIsNotTakenByTheView) {
    QMimeData data;
    // The text has the prefix from AppCell and a real app's path, so it is refused for being text
    // and not for what it says.
    data.setText(AppCell::payloadPrefix + sampleApp(0));
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(view->dropTarget());
}

// Pictures of the view for a person to look at.
TEST(GroupViewPictures, Written) {
    // One picture for each kind of layout: the empty group with its hint, a single full row of
    // five tiles, and eleven tiles over three rows. Nothing is checked here.
    for (const int count : {0, 3, 9}) {
        const AppGroup group = makeGroup(sampleApps(count));
        PanelState state;
        state.setMode(PanelState::Mode::group(group.id));
        PanelRoot root(state, true);
        writePicture(root, QStringLiteral("group-%1-apps").arg(count));
    }
}

} // namespace

/*
 * Runs Store operations in a prepared home folder and checks what they leave in the groups file,
 * the launcher bundles, the Dock's tiles and the desktop entries. The fixture makes three apps and
 * a Dock with two tiles; a test then creates groups, takes snapshots or starts write counters,
 * acts, and compares. What the tests share is on disk, so a second Store stands for a later start
 * of the program and shows what was really saved. The later tests plant hostile records, damaged
 * bundles and leftovers of killed operations, and call reconcile to see what it repairs, removes
 * or leaves alone. Counters have to start after the preparation, or its writes are counted too.
 */
#include "store/Store.h"
#include "dock/DockPrefs.h"
#include "launchers/IconFixtures.h"
#include "launchers/LauncherEntries.h"
#include "launchers/Launchers.h"
#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/GroupsFile.h"
#include "model/ModelEnvironment.h"
#include "model/NameMark.h"
#include "model/Paths.h"
#include "platform/AppBundle.h"
#include "platform/CodeSigning.h"
#include "platform/PreferencesDomain.h"
#include "support/TempHome.h"
#include "support/WriteWatch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

// The Dock's preferences as a file in the home folder, so that tests can count its writes and
// compare its bytes.
QString dockFile() {
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.apple.dock.plist");
}

// Labels in tile order. A tile without a label gives a question mark instead of being skipped, so
// it still upsets a comparison with the expected list.
QStringList dockLabels() {
    QStringList labels;
    // Holds the whole tree while the loop runs: the items libplist returns from an array still
    // belong to that array.
    const Plist tiles = DockPrefs::tiles();
    for (uint32_t i = 0; i < plist_array_get_size(tiles.get()); ++i) {
        const plist_t data = PlistNode::member(plist_array_get_item(tiles.get(), i), "tile-data");
        labels.append(
            PlistNode::string(PlistNode::member(data, "file-label")).value_or(QStringLiteral("?")));
    }
    return labels;
}

// Base of the parameterised suites below as well, so their tests start from the same apps and
// Dock. GoogleTest builds a new fixture for each test.
class StoreTest : public ::testing::Test {
  protected:
    // The order of the two inserts gives the Dock its shape: Safari in front, the + button last.
    // The label lists expected below therefore begin with Safari and end with New Group, with the
    // groups' tiles between them.
    void SetUp() override {
        appA = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));
        appB = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("B"));
        appC = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("C"));
        // A Dock holding one app of the user's and the + button.
        DockPrefs::insert(QStringLiteral("/Applications/Safari.app"), QStringLiteral("Safari"),
                          QStringLiteral("com.apple.Safari"), std::nullopt);
        DockPrefs::insert(Launchers::newGroupURL(), GroupNames::newGroupName,
                          GroupNames::newGroupBundleID, std::nullopt);
    }

    ModelEnvironment environment;
    // Refers into environment, which must stay declared above it: members are constructed in the
    // order of their declaration.
    const TempHome& home = environment.home;
    QString appA, appB, appC;
};

// Follows one create through everything it touches: the cleaned name, the app list, the id, the
// bundle, the tile and the saved file.
TEST_F(StoreTest, CreateCleansDeduplicatesWritesAndDocksInFrontOfThePlusTile) {
    Store store;
    // The counters start before create here, because its own writes are what is measured.
    WriteWatch fileWrites(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    // The second path is A.app with a dot segment and the fourth is A.app again, so four paths
    // become two.
    const AppGroup group = store.create(QStringLiteral("  Video / Tools "),
                                        {appA, appA + QStringLiteral("/."), appB, appA});
    EXPECT_EQ(group.name, QStringLiteral("Video - Tools"));
    EXPECT_EQ(group.apps, QStringList({appA, appB}));
    EXPECT_EQ(group.id.size(), 8);
    // A dollar sign also matches before a final line feed; together with the size check above, the
    // id is exactly eight lower-case hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(group.id).hasMatch());
    // takeCount also starts the count over, as later tests that call it repeatedly rely on. One
    // create means one write of each file, not one for each step.
    EXPECT_EQ(fileWrites.takeCount(), 1);
    EXPECT_EQ(dockWrites.takeCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(Paths::groups() +
                                  QStringLiteral("/Video - Tools.app/Contents/Info.plist")));
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("Video - Tools"),
                                         QStringLiteral("New Group")}));
    // A second Store reads the file afresh, so equality shows that name, id and apps were saved
    // and not just held in memory.
    EXPECT_EQ(Store().groups(), store.groups());
}

// Names are compared without regard to letter case, so WORK collides with Work. The refusal has to
// come before anything is written, which the snapshots of both files show.
TEST_F(StoreTest, RefusedCreateChangesNothing) {
    Store store;
    store.create(QStringLiteral("Work"), {appA});
    const QByteArray file = readAll(Paths::groupsFile());
    const QByteArray dock = readAll(dockFile());
    // The inner handler checks the message and throws again, so that the outer macro still sees
    // the type. If create throws nothing, the macro fails the test.
    EXPECT_THROW(
        {
            try {
                store.create(QStringLiteral("WORK"), {appB});
            } catch (const CVError& error) {
                EXPECT_EQ(error.message, QStringLiteral("You already have a group called WORK"));
                throw;
            }
        },
        CVError);
    EXPECT_EQ(store.groups().size(), 1);
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
    EXPECT_EQ(readAll(dockFile()), dock);
}

TEST_F(StoreTest, MissingLauncherTemplateAbortsCreate) {
    // Nothing is created at this path, so there is no launcher program to be found beside the
    // supposed main executable.
    AppBundle::setMainExecutable(
        home.file(QStringLiteral("Elsewhere.app/Contents/MacOS/Corvella")));
    Store store;
    try {
        store.create(QStringLiteral("Work"), {appA});
        // Reached only if create returns normally, which must not pass silently.
        FAIL() << "create succeeded without a launcher program";
    } catch (const CVError& error) {
        EXPECT_EQ(error.message,
                  QStringLiteral("Corvella's launcher is missing. Download Corvella again."));
    }
    EXPECT_TRUE(store.groups().isEmpty());
    // No group was saved before in this test, so a file here would mean that the record was
    // written before the launcher was known to work.
    EXPECT_FALSE(QFileInfo::exists(Paths::groupsFile()));
}

// The two names differ only in letter case, so the group must not be taken for its own duplicate,
// and the change still has to reach the record, the bundle and the tile.
TEST_F(StoreTest, RenameByLetterCaseRelocatesAndUpdatesTheTile) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("video"), {appA});
    store.rename(group.id, QStringLiteral("Video"));
    EXPECT_EQ(store.group(group.id)->name, QStringLiteral("Video"));
    // Hidden entries are listed too, so a temporary bundle left over from the rename would show up
    // here.
    EXPECT_EQ(QDir(Paths::groups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("Video.app")}));
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("Video"),
                                         QStringLiteral("New Group")}));
    const Plist tiles = DockPrefs::tiles();
    // Index 1 is the group's tile, between Safari and New Group. Its path has to change along with
    // its label, or the tile would point at the old bundle name.
    EXPECT_EQ(DockPrefs::path(plist_array_get_item(tiles.get(), 1)),
              Paths::groups() + QStringLiteral("/Video.app"));
}

// The comparison is made on the cleaned name: the trailing space is trimmed, so nothing has
// changed and neither file is written.
TEST_F(StoreTest, RenameToTheSameCleanedNameWritesNothing) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Video"), {appA});
    WriteWatch fileWrites(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    store.rename(group.id, QStringLiteral("Video "));
    // An id no group has is ignored without an exception.
    store.rename(QStringLiteral("00000000"), QStringLiteral("Other"));
    EXPECT_EQ(fileWrites.takeCount(), 0);
    EXPECT_EQ(dockWrites.takeCount(), 0);
}

TEST_F(StoreTest, RenameOntoAnotherGroupsNameIsRefused) {
    Store store;
    store.create(QStringLiteral("Work"), {});
    const AppGroup play = store.create(QStringLiteral("Play"), {});
    // The check that lets a group keep its own name still covers the other groups, again without
    // regard to letter case.
    EXPECT_THROW(store.rename(play.id, QStringLiteral("work")), CVError);
    EXPECT_EQ(store.group(play.id)->name, QStringLiteral("Play"));
}

TEST_F(StoreTest, DeleteRemovesTileBundleAndRecord) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    // Taken before the deletion, because the path is derived from the group's name.
    const QString bundle = GroupNames::launcherPath(group.name);
    store.deleteGroup(group.id);
    EXPECT_TRUE(store.groups().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("New Group")}));
    // The file stays after the last group is gone and holds an empty list in the encoder's own
    // layout.
    EXPECT_EQ(readAll(Paths::groupsFile()), QByteArray("[\n\n]"));
}

// Deleting is done by id, and an id without a group costs no write of either file.
TEST_F(StoreTest, DeleteOfAnUnknownIdChangesNothing) {
    Store store;
    store.create(QStringLiteral("Work"), {appA});
    WriteWatch fileWrites(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    store.deleteGroup(QStringLiteral("ffffffff"));
    EXPECT_EQ(fileWrites.takeCount(), 0);
    EXPECT_EQ(dockWrites.takeCount(), 0);
}

// Paths are standardised before they are compared, so B.app with a trailing slash is already
// known.
TEST_F(StoreTest, AddAppendsNewPathsAndSkipsKnownOnes) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA, appB});
    WriteWatch fileWrites(Paths::groupsFile());
    store.add({appB + QStringLiteral("/"), appA}, group.id);
    // Both paths are in the group, so there is nothing to save.
    EXPECT_EQ(fileWrites.takeCount(), 0);
    store.add({appC, appA}, group.id);
    EXPECT_EQ(fileWrites.takeCount(), 1);
    // A.app keeps its place although it was passed again; only C.app is new and goes to the end.
    EXPECT_EQ(store.group(group.id)->apps, QStringList({appA, appB, appC}));
}

// Unlike add, remove writes the file even when the list stays the same. The second count is 1 and
// not 2 because takeCount starts over.
TEST_F(StoreTest, RemoveSavesEvenWhenThePathIsNotInTheGroup) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA, appB});
    WriteWatch fileWrites(Paths::groupsFile());
    store.remove(appC, group.id);
    EXPECT_EQ(fileWrites.takeCount(), 1);
    store.remove(appA, group.id);
    EXPECT_EQ(fileWrites.takeCount(), 1);
    EXPECT_EQ(store.group(group.id)->apps, QStringList({appB}));
}

// One move in a group of three apps. The numbers are positions in the list A, B, C as it was
// before the move.
struct MoveCase {
    const char* name;
    int app;
    int before; // -1: none, 9: a path not in the group
    // The original positions in their new order: {2, 0, 1} means C, A, B.
    std::vector<int> expected;
    // 0 only where the order comes out as it was; a move that changes nothing must not touch the
    // file.
    int writes;
    friend void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }
};

// WithParamInterface adds just the parameter, since StoreTest already derives from the GoogleTest
// base class.
class StoreMove : public StoreTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(StoreMove, ReordersAndSavesOnlyOnChange) {
    Store store;
    const QStringList apps{appA, appB, appC};
    const AppGroup group = store.create(QStringLiteral("Work"), apps);
    WriteWatch fileWrites(Paths::groupsFile());
    // Turns a table number into a path. 9 gives Z.app, which is never created and is not in the
    // group.
    const auto path = [&](int i) {
        return i == 9 ? home.file(QStringLiteral("Apps/Z.app")) : apps[i];
    };
    // A negative number passes no target at all, which is a different case from a target the group
    // does not have.
    store.move(apps[GetParam().app],
               GetParam().before < 0 ? std::nullopt : std::optional(path(GetParam().before)),
               group.id);
    // Translated back to paths here, because the table is built before the fixture has made the
    // apps.
    QStringList expected;
    for (int i : GetParam().expected)
        expected.append(apps[i]);
    EXPECT_EQ(store.group(group.id)->apps, expected);
    EXPECT_EQ(fileWrites.takeCount(), GetParam().writes);
}

// The app is first taken out, then put in front of its target. LastBeforeFirst: without C the list
// is A, B, and C goes before A, giving C, A, B. A target that is not in the remaining list means
// the end, which covers an app moved before itself: A leaves B, C and comes last. For C that is
// its old place, so nothing is written.
INSTANTIATE_TEST_SUITE_P(
    Moves, StoreMove,
    ::testing::Values(MoveCase{"LastBeforeFirst", 2, 0, {2, 0, 1}, 1},
                      MoveCase{"BeforeUnknownGoesToEnd", 0, 9, {1, 2, 0}, 1},
                      MoveCase{"NoBeforeGoesToEnd", 1, -1, {0, 2, 1}, 1},
                      MoveCase{"BeforeItselfGoesToEnd", 0, 0, {1, 2, 0}, 1},
                      MoveCase{"LastBeforeItselfWritesNothing", 2, 2, {0, 1, 2}, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The mark belongs to the shown names, not to the records: bundles and tiles get it, while the
// groups file keeps its bytes.
TEST_F(StoreTest, NameMarkMovesEveryLauncherAndLabelButNotTheFile) {
    Store store;
    store.create(QStringLiteral("Work"), {appA});
    store.create(QStringLiteral("Play"), {appB});
    const QByteArray file = readAll(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    store.setPrefix(QStringLiteral("\u2605 "));
    EXPECT_EQ(NameMark::current(), QStringLiteral("\u2605 "));
    // Folders come back sorted by name, so Play precedes Work; the Dock labels below keep the
    // order of creation.
    EXPECT_EQ(QDir(Paths::groups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("\u2605 Play.app"), QStringLiteral("\u2605 Work.app")}));
    EXPECT_EQ(dockLabels(),
              QStringList({QStringLiteral("Safari"), QStringLiteral("\u2605 Work"),
                           QStringLiteral("\u2605 Play"), QStringLiteral("New Group")}));
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
    // Every tile in one write.
    EXPECT_EQ(dockWrites.takeCount(), 1);
    // Setting the mark that is already in force must not write the Dock again.
    store.setPrefix(QStringLiteral("\u2605 "));
    EXPECT_EQ(dockWrites.takeCount(), 0);
    store.setPrefix(QString());
}

// A group after a store operation, as the desktop lists it: its entry's bytes (HOME and ICON as
// in expandEntry; none once it is deleted) and the apps its picture shows.
struct GroupEntryCase {
    const char* name;
    // Receives the id of the group Work, which holds A.app, and the path of B.app, which the group
    // does not have yet.
    std::function<void(Store&, const QString& id, const QString& app)> operation;
    // No value means that the operation deletes the group, so entry, picture and record must all
    // be gone.
    std::optional<QByteArray> entry;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const GroupEntryCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Each row runs one operation on a newly created group and looks at the desktop entry afterwards.
class GroupEntry : public StoreTest, public ::testing::WithParamInterface<GroupEntryCase> {};

TEST_P(GroupEntry, FollowsTheGroup) {
    Store store;
    const AppGroup created = store.create(QStringLiteral("Work"), {appA});
    const QString createdBundle = GroupNames::launcherPath(created.name);
    // Remembered before the operation, since an icon written later has another file name. A
    // deletion is checked against this very file.
    const QString createdPicture = pictureOf(createdBundle);
    ASSERT_TRUE(QFileInfo(createdPicture).isFile());
    GetParam().operation(store, created.id, appB);

    const QString bundleID = GroupNames::bundleID(created.id);
    const std::optional<AppGroup> group = store.group(created.id);
    // After a deletion there is no group left to ask, so this branch ends the test early.
    if (!GetParam().entry) {
        EXPECT_FALSE(group);
        EXPECT_EQ(launcherEntries(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(createdPicture));
        return;
    }
    ASSERT_TRUE(group);
    // Asked again with the present name: after a rename or a new mark, the bundle is at another
    // path than createdBundle.
    const QString bundle = GroupNames::launcherPath(group->name);
    EXPECT_EQ(registeredEntry(bundleID), expandEntry(*GetParam().entry, bundle));
    // One entry for the group, whatever it was called before.
    EXPECT_EQ(launcherEntries().filter(QStringLiteral(".group.")),
              QStringList({bundleID + QStringLiteral(".desktop")}));
    // The picture has to match a fresh rendering of the group's present apps, so adding an app
    // without redrawing the icon fails here.
    const QImage picture(pictureOf(bundle));
    EXPECT_EQ(picture.size(), QSize(256, 256));
    EXPECT_EQ(asRgba(picture), asRgba(IconRenderer::groupIcon(group->apps, 256)));
    // The seal must still hold after the operation, so the bundle has to be signed after its last
    // change.
    EXPECT_TRUE(CodeSigning::verify(bundle));
}

INSTANTIATE_TEST_SUITE_P(
    StoreTest, GroupEntry,
    ::testing::Values(
        GroupEntryCase{
            "Create", [](Store&, const QString&, const QString&) {},
            "[Desktop Entry]\nType=Application\nName=Work\nComment=Open the group Work\n"
            "Icon=HOME/Applications/Corvella/Groups/Work.app/Contents/Resources/ICON.png\n"
            "Exec=HOME/Applications/Corvella/Groups/Work.app/Contents/MacOS/CorvellaLauncher %F\n"
            "Path=HOME/Applications/Corvella/Groups/Work.app\nCategories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/Work.app\n"},
        GroupEntryCase{
            "Rename",
            [](Store& store, const QString& id, const QString&) {
                // The name is chosen for its escaping. In Name, Icon and Path the single backslash
                // is doubled. Exec is quoted as well, which makes four backslashes of it, and the
                // percent sign is doubled so that %u is not taken for a field code; the final %F
                // stays a real one.
                store.rename(id, QStringLiteral("Play; \\ %u"));
            },
            "[Desktop Entry]\nType=Application\nName=Play; \\\\ %u\n"
            "Comment=Open the group Play; \\\\ %u\n"
            "Icon=HOME/Applications/Corvella/Groups/Play; \\\\ "
            "%u.app/Contents/Resources/ICON.png\n"
            "Exec=\"HOME/Applications/Corvella/Groups/Play; \\\\\\\\ "
            "%%u.app/Contents/MacOS/CorvellaLauncher\" %F\n"
            "Path=HOME/Applications/Corvella/Groups/Play; \\\\ %u.app\nCategories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/Play; \\\\ %u.app\n"},
        GroupEntryCase{
            "NameMark",
            [](Store& store, const QString&, const QString&) {
                // The mark appears in Name and in the paths, but Comment keeps the plain group
                // name. The space it brings into the path is why Exec is quoted here and not in
                // the Create row.
                store.setPrefix(QStringLiteral("\u2605 "));
            },
            "[Desktop Entry]\nType=Application\nName=\u2605 Work\nComment=Open the group Work\n"
            "Icon=HOME/Applications/Corvella/Groups/\u2605 Work.app/Contents/Resources/ICON.png\n"
            "Exec=\"HOME/Applications/Corvella/Groups/\u2605 "
            "Work.app/Contents/MacOS/CorvellaLauncher\" %F\n"
            "Path=HOME/Applications/Corvella/Groups/\u2605 Work.app\nCategories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/\u2605 Work.app\n"},
        GroupEntryCase{
            "AddRedraws",
            [](Store& store, const QString& id, const QString& app) { store.add({app}, id); },
            "[Desktop Entry]\nType=Application\nName=Work\nComment=Open the group Work\n"
            "Icon=HOME/Applications/Corvella/Groups/Work.app/Contents/Resources/ICON.png\n"
            "Exec=HOME/Applications/Corvella/Groups/Work.app/Contents/MacOS/CorvellaLauncher %F\n"
            "Path=HOME/Applications/Corvella/Groups/Work.app\nCategories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/Work.app\n"},
        GroupEntryCase{
            "RebuildAll",
            [](Store& store, const QString&, const QString&) {
                // Writes the launcher of the + button too. Its entry is checked inside the
                // operation, because the test body looks only at entries with .group. in their
                // names.
                store.rebuildAll();
                EXPECT_EQ(launcherEntries().filter(QStringLiteral("newgroup")),
                          QStringList({QStringLiteral("com.qorm.corvella.newgroup.desktop")}));
            },
            "[Desktop Entry]\nType=Application\nName=Work\nComment=Open the group Work\n"
            "Icon=HOME/Applications/Corvella/Groups/Work.app/Contents/Resources/ICON.png\n"
            "Exec=HOME/Applications/Corvella/Groups/Work.app/Contents/MacOS/CorvellaLauncher %F\n"
            "Path=HOME/Applications/Corvella/Groups/Work.app\nCategories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/Work.app\n"},
        GroupEntryCase{
            "PutInDockRepairsALauncherWithoutItsPicture",
            [](Store& store, const QString& id, const QString&) {
                // As a launcher written before its icon had a PNG beside it: sealed, hidden.
                const QString bundle = GroupNames::launcherPath(store.group(id)->name);
                // The order matters: the picture is removed first and the bundle signed
                // afterwards, so its seal is intact and only the missing picture tells that it
                // needs repair.
                QFile::remove(pictureOf(bundle));
                Launchers::sign(bundle, GroupNames::bundleID(id));
                // Replaces the registered entry with a hidden one that has no Exec or Icon line,
                // so the expected text can only come from a new registration.
                writeAll(applicationsFolder() + QLatin1Char('/') + GroupNames::bundleID(id) +
                             QStringLiteral(".desktop"),
                         "[Desktop Entry]\nType=Application\nName=Work\nNoDisplay=true\n");
                DockPrefs::remove(GroupNames::bundleID(id));
                // Has to notice the missing picture although the bundle is there and sealed, then
                // write and register the launcher again.
                store.putInDock(id);
            },
            "[Desktop Entry]\nType=Application\nName=Work\nComment=Open the group Work\n"
            "Icon=HOME/Applications/Corvella/Groups/Work.app/Contents/Resources/ICON.png\n"
            "Exec=HOME/Applications/Corvella/Groups/Work.app/Contents/MacOS/CorvellaLauncher %F\n"
            "Path=HOME/Applications/Corvella/Groups/Work.app\nCategories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/Work.app\n"},
        GroupEntryCase{
            "Delete",
            [](Store& store, const QString& id, const QString&) { store.deleteGroup(id); },
            std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// The tile and the whole bundle are taken away, so putInDock has to write the launcher as well as
// place the tile.
TEST_F(StoreTest, PutInDockRepairsTheLauncherAndInsertsBeforeThePlusTile) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    DockPrefs::remove(GroupNames::bundleID(group.id));
    QDir(GroupNames::launcherPath(group.name)).removeRecursively();
    store.putInDock(group.id);
    // The version is read from the bundle on disk, so 2 shows that an Info.plist was written
    // again.
    EXPECT_EQ(Launchers::installedVersion(GroupNames::launcherPath(group.name)), 2);
    // The tile returns to its place in front of the + button instead of going to the end.
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("Work"),
                                         QStringLiteral("New Group")}));
}

// Reconcile may run often, so it must leave a bundle in order untouched. One launcher is removed
// and the other watched.
TEST_F(StoreTest, ReconcileWritesOnlyWhatIsMissingOrOutdated) {
    Store store;
    const AppGroup work = store.create(QStringLiteral("Work"), {appA});
    const AppGroup play = store.create(QStringLiteral("Play"), {appB});
    store.reconcile(); // writes the + button
    const QString workInfo =
        GroupNames::launcherPath(work.name) + QStringLiteral("/Contents/Info.plist");
    // The snapshots are taken after the first reconcile, which still had the + button to write.
    const QByteArray before = readAll(workInfo);
    const QByteArray file = readAll(Paths::groupsFile());
    const QByteArray dock = readAll(dockFile());
    WriteWatch workWrites(workInfo);
    QDir(GroupNames::launcherPath(play.name)).removeRecursively();
    store.reconcile();
    // The count catches a rewrite with the same bytes, which the comparison of contents below
    // would miss.
    EXPECT_EQ(workWrites.takeCount(), 0);
    EXPECT_EQ(readAll(workInfo), before);
    EXPECT_EQ(Launchers::installedVersion(GroupNames::launcherPath(play.name)), 2);
    EXPECT_EQ(Launchers::installedVersion(Launchers::newGroupURL()), 2);
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
    // Play's tile stayed in the Dock while its bundle was gone, so writing the bundle again needs
    // no Dock write.
    EXPECT_EQ(readAll(dockFile()), dock);
}

// Listeners that read the store during the signal must see the old state.
TEST_F(StoreTest, ChangesAreAnnouncedBeforeTheyTakeEffect) {
    Store store;
    QList<qsizetype> sizesSeen;
    QObject::connect(&store, &Store::groupsWillChange,
                     [&] { sizesSeen.append(store.groups().size()); });
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    store.add({appB}, group.id);
    store.deleteGroup(group.id);
    // No group before create, one before add, and still one before the deletion. A signal sent
    // after the change would give 1, 1, 0.
    EXPECT_EQ(sizesSeen, QList<qsizetype>({0, 1, 1}));
}

} // namespace

namespace {

// Encodes the records directly, past the checks of create and rename, so that names and ids the
// store would refuse can be put in the file. All records get the same single app.
QString groupsJson(const QList<std::pair<QString, QString>>& records, const QString& app) {
    QList<AppGroup> groups;
    for (const auto& [id, name] : records)
        groups.append({id, name, {app}});
    return QString::fromUtf8(GroupsFile::encode(groups));
}

// An unreadable Info.plist and a missing key both give an empty string, so a comparison with a
// group's id fails instead of crashing.
QString infoString(const QString& bundle, const char* key) {
    const auto info = Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    return info ? PlistNode::string(PlistNode::member(info->get(), key)).value_or(QString())
                : QString();
}

// Lists files, hidden entries and broken links as well as folders, so that a leftover of any of
// these kinds spoils the comparison. Sorted by name.
QStringList bundlesIn(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One record that must not be acted on. Either the id or the name breaks a rule and the other is
// acceptable, so a row tests one check at a time.
struct HostileRecord {
    const char* name;
    QString id;
    QString groupName;
    friend void PrintTo(const HostileRecord& c, std::ostream* out) { *out << c.name; }
};

class HostileRecords : public StoreTest, public ::testing::WithParamInterface<HostileRecord> {};

// A hand-edited groups file must never lead the store outside its folders: such records stay in
// the file as they are but nothing is ever done with them.
TEST_P(HostileRecords, AreKeptInTheFileButNeverActedOn) {
    // The place that the name ../../Target leads to: two levels up from the groups folder is
    // Applications, and the launcher suffix makes it Target.app.
    const QString victim = home.file(QStringLiteral("Applications/Target.app/Contents/Info.plist"));
    // For the name that ends in a NUL: a system call that stops reading there would drop the .app
    // suffix and reach the Documents folder itself.
    const QString documents = home.file(QStringLiteral("Documents/letter.txt"));
    writeAll(victim, "someone else's app");
    writeAll(documents, "keep me");
    // The harmless record Work stands beside the bad one, to show that a bad record does not keep
    // the others from loading.
    const QString bytes = groupsJson({{QStringLiteral("0000000a"), QStringLiteral("Work")},
                                      {GetParam().id, GetParam().groupName}},
                                     appA);
    writeAll(Paths::groupsFile(), bytes.toUtf8());

    Store store;
    ASSERT_EQ(store.groups().size(), 1);
    EXPECT_EQ(store.groups().first().name, QStringLiteral("Work"));
    // The record is not merely missing from the list; asking for it by its id finds nothing
    // either.
    EXPECT_FALSE(store.group(GetParam().id));
    // The next calls act on all groups, those after them on the bad id. None may throw, write
    // outside the groups folder or make a bundle for the bad record.
    store.reconcile();
    store.rebuildAll();
    store.setPrefix(QStringLiteral("\u2605 "));
    store.setPrefix(QString());
    store.add({appB}, GetParam().id);
    store.remove(appA, GetParam().id);
    store.move(appA, std::nullopt, GetParam().id);
    store.putInDock(GetParam().id);
    store.rename(GetParam().id, QStringLiteral("Renamed"));
    store.deleteGroup(GetParam().id);

    EXPECT_EQ(readAll(victim), QByteArray("someone else's app"));
    EXPECT_EQ(readAll(documents), QByteArray("keep me"));
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList({QStringLiteral("Work.app")}));
    // Compared byte for byte with what was written before the Store was made, so the bad record is
    // neither dropped nor altered.
    EXPECT_EQ(readAll(Paths::groupsFile()), bytes.toUtf8()) << "the record is kept as it is";
}

// The id 0000000b is well formed, and so is the name Play; each is used where the other part of
// the record is the bad one.
INSTANTIATE_TEST_SUITE_P(
    Records, HostileRecords,
    ::testing::Values(
        HostileRecord{"NameClimbsOut", QStringLiteral("0000000b"), QStringLiteral("../../Target")},
        HostileRecord{"NameClimbsOutBeforeNul", QStringLiteral("0000000b"),
                      QStringLiteral("../../../Documents") + QChar(0)},
        HostileRecord{"NameIsNul", QStringLiteral("0000000b"), QString(QChar(0))},
        HostileRecord{"NameWithSlash", QStringLiteral("0000000b"), QStringLiteral("a/b")},
        HostileRecord{"NameIsDot", QStringLiteral("0000000b"), QStringLiteral(".")},
        HostileRecord{"NameIsDotDot", QStringLiteral("0000000b"), QStringLiteral("..")},
        HostileRecord{"NameWithBell", QStringLiteral("0000000b"), QStringLiteral("Ding\a")},
        HostileRecord{"NameEmpty", QStringLiteral("0000000b"), QString()},
        HostileRecord{"IdTooShort", QStringLiteral("0b"), QStringLiteral("Play")},
        HostileRecord{"IdUpperCase", QStringLiteral("0000000B"), QStringLiteral("Play")},
        HostileRecord{"IdClimbsOut", QStringLiteral("../../x"), QStringLiteral("Play")}),
    [](const auto& test) { return std::string(test.param.name); });

// Operations find a group by its id, so two records with one id could not be told apart. The first
// keeps the id and the second gets a new one.
TEST_F(StoreTest, RepeatedIdsGetFreshOnesAtLoadAndBothGroupsLiveOn) {
    writeAll(Paths::groupsFile(), groupsJson({{QStringLiteral("0000000a"), QStringLiteral("Alpha")},
                                              {QStringLiteral("0000000a"), QStringLiteral("Beta")}},
                                             appA)
                                      .toUtf8());
    Store store;
    ASSERT_EQ(store.groups().size(), 2);
    const AppGroup alpha = store.groups()[0];
    const AppGroup beta = store.groups()[1];
    EXPECT_EQ(alpha.id, QStringLiteral("0000000a"));
    EXPECT_NE(beta.id, alpha.id);
    // Without a save, the next Store would find the repeated id again and give Beta yet another
    // one.
    EXPECT_EQ(Store().groups(), store.groups()) << "the repair is saved at once";

    store.reconcile();
    // The launcher has to carry the new id, since that is what ties a bundle to its record.
    EXPECT_EQ(infoString(GroupNames::launcherPath(QStringLiteral("Beta")), "CVGroupID"), beta.id);
    store.rename(beta.id, QStringLiteral("Gamma"));
    // Alpha is deleted by the id that both records once had; Gamma, formerly Beta, must survive
    // this with its own id and its app.
    store.deleteGroup(alpha.id);
    ASSERT_EQ(Store().groups().size(), 1);
    EXPECT_EQ(Store().groups().first(), (AppGroup{beta.id, QStringLiteral("Gamma"), {appA}}));
}

// The names are chosen to collide: with the star mark, Video needs the bundle path that the group
// named with a star has held until then.
TEST_F(StoreTest, NameMarkNeverLetsOneGroupTakeAnothersBundle) {
    Store store;
    const AppGroup plain = store.create(QStringLiteral("Video"), {appA});
    const AppGroup starred = store.create(QStringLiteral("\u2605 Video"), {appB});
    // The starred group's bundle must not be overwritten by the move of the other one, so it has
    // to leave its path before that path is taken.
    store.setPrefix(QStringLiteral("\u2605 "));
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList({QStringLiteral("\u2605 Video.app"),
                                                       QStringLiteral("\u2605 \u2605 Video.app")}));
    // launcherPath includes the mark in force, so the same call finds the bundle's new place. The
    // id inside shows that the bundles were not mixed up.
    EXPECT_EQ(infoString(GroupNames::launcherPath(plain.name), "CVGroupID"), plain.id);
    EXPECT_EQ(infoString(GroupNames::launcherPath(starred.name), "CVGroupID"), starred.id);
    EXPECT_EQ(dockLabels(),
              QStringList({QStringLiteral("Safari"), QStringLiteral("\u2605 Video"),
                           QStringLiteral("\u2605 \u2605 Video"), QStringLiteral("New Group")}));
    // The way back collides in the opposite order: now Video must give up the starred path before
    // the other group returns to it.
    store.setPrefix(QString());
    EXPECT_EQ(bundlesIn(Paths::groups()),
              QStringList({QStringLiteral("Video.app"), QStringLiteral("\u2605 Video.app")}));
    EXPECT_EQ(infoString(GroupNames::launcherPath(plain.name), "CVGroupID"), plain.id);
}

// A rename that changes only letter case goes through a temporary bundle. One left by a killed
// process must not stop the next rename, and reconcile must clear it away.
TEST_F(StoreTest, StaleTemporaryBundleNeitherBlocksACaseOnlyRenameNorOutlivesReconcile) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("video"), {appA});
    const QString stale =
        Paths::groups() + QStringLiteral("/.cv-rename-") + group.id + QStringLiteral(".app");
    // The leftover has the name the rename itself would use for this id, with contents that are no
    // valid property list.
    writeAll(stale + QStringLiteral("/Contents/Info.plist"), "left by a killed rename");
    store.rename(group.id, QStringLiteral("Video"));
    // The temporary name starts with a dot; bundlesIn lists hidden entries, so it would be seen
    // here.
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList({QStringLiteral("Video.app")}));

    // Planted a second time, because the rename has already removed the first; now reconcile alone
    // has to do it.
    writeAll(stale + QStringLiteral("/Contents/PkgInfo"), "APPL????");
    store.reconcile();
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList({QStringLiteral("Video.app")}));
}

TEST_F(StoreTest, ReconcileHealsARenameKilledWhileTheMovedBundleWasRewritten) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    // The bundle was moved to its new name and its executable was being copied when the process
    // died: the record and the tile still name Work.
    const QString moved = GroupNames::launcherPath(QStringLiteral("Jobs"));
    // Only the folder is moved. The groups file, the tile and the id inside the bundle stay as
    // they were.
    QDir().rename(GroupNames::launcherPath(group.name), moved);
    // An empty executable stands for the copy that was cut off, so the moved bundle no longer
    // matches its seal.
    writeAll(moved + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), "");
    const QByteArray dock = readAll(dockFile());

    // A new Store takes its groups from the file, as the next start of the program would.
    Store().reconcile();
    // Work.app is back and Jobs.app is gone, so the half-written bundle is not left beside the
    // repaired one.
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList({QStringLiteral("Work.app")}));
    EXPECT_TRUE(CodeSigning::verify(GroupNames::launcherPath(group.name)));
    EXPECT_EQ(readAll(dockFile()), dock) << "the tile already points at Work";
}

TEST_F(StoreTest, ReconcileUpdatesAStaleTileButAddsNoMissingOne) {
    Store store;
    const AppGroup docked = store.create(QStringLiteral("Work"), {appA});
    const AppGroup undocked = store.create(QStringLiteral("Play"), {appB});
    // A missing tile may be the user's choice, so reconcile must not bring Play back to the Dock.
    DockPrefs::remove(GroupNames::bundleID(undocked.id));
    // A rename killed after its save and before its Dock write.
    DockPrefs::updateIfStale(
        {{GroupNames::bundleID(docked.id), GroupNames::launcherPath(QStringLiteral("Old")),
          QStringLiteral("Old")}});
    // Started after both Dock changes above, so it counts only what reconcile writes.
    WriteWatch dockWrites(dockFile());
    store.reconcile();
    EXPECT_EQ(dockWrites.takeCount(), 1);
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("Work"),
                                         QStringLiteral("New Group")}));
    // The path is checked as well as the label, because the stale tile had the wrong value in
    // both.
    EXPECT_EQ(DockPrefs::path(plist_array_get_item(DockPrefs::tiles().get(), 1)),
              GroupNames::launcherPath(docked.name));
    store.reconcile();
    EXPECT_EQ(dockWrites.takeCount(), 0) << "a Dock in agreement is not written";
}

// One way to spoil a finished bundle while its Info.plist stays readable.
struct Damage {
    const char* name;
    // Gets the path of the bundle and changes it on disk; the Store is not told.
    std::function<void(const QString& bundle)> apply;
    friend void PrintTo(const Damage& c, std::ostream* out) { *out << c.name; }
};

class DamagedBundle : public StoreTest, public ::testing::WithParamInterface<Damage> {};

// Each leaves an Info.plist that claims the current version.
TEST_P(DamagedBundle, IsWrittenAgainByReconcile) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    const QString bundle = GroupNames::launcherPath(group.name);
    GetParam().apply(bundle);
    // Shows that the version alone would pass this bundle, so reconcile has to look further than
    // that number.
    EXPECT_EQ(Launchers::installedVersion(bundle), 2);
    store.reconcile();
    EXPECT_TRUE(CodeSigning::verify(bundle));
    // The launcher program must be a byte-for-byte copy of the one in the test bundle, whose path
    // the build supplies as a string literal.
    EXPECT_EQ(readAll(bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher")),
              readAll(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/CorvellaLauncher")));
    // Needed for the row that changes the id: a bundle with a valid seal but another group's id
    // would still be wrong.
    EXPECT_EQ(infoString(bundle, "CVGroupID"), group.id);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedBundle,
    ::testing::Values(
        Damage{"EmptyExecutable",
               [](const QString& b) {
                   writeAll(b + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), "");
               }},
        Damage{"MissingExecutable",
               [](const QString& b) {
                   QFile::remove(b + QStringLiteral("/Contents/MacOS/CorvellaLauncher"));
               }},
        Damage{"Unsealed",
               [](const QString& b) {
                   // The files themselves stay intact; without its signature folder the bundle
                   // still counts as damaged.
                   QDir(b + QStringLiteral("/Contents/_CodeSignature")).removeRecursively();
               }},
        Damage{"AnotherGroupsId",
               [](const QString& b) {
                   // The id is read before the file is written, and replace changes each place
                   // where it occurs in the text. The new value is also eight hex digits, so it
                   // looks like the id of another group.
                   const QString path = b + QStringLiteral("/Contents/Info.plist");
                   writeAll(path,
                            readAll(path).replace(infoString(b, "CVGroupID").toUtf8(), "0000ffff"));
               }}),
    [](const auto& test) { return std::string(test.param.name); });

// What a create killed between writing its launcher and saving the groups file leaves: the
// group's whole launcher, registered, and no record of the group.
QString writeOrphan(const QString& id, const QString& name, const QStringList& apps) {
    // Launchers::write is called directly, past the Store, so nothing enters the groups file and
    // the Dock gets no tile. The returned path follows the name mark in force.
    Launchers::write(AppGroup{id, name, apps});
    return GroupNames::launcherPath(name);
}

// Where the desktop looks for a user's application entries; the file is named for the bundle
// identifier.
QString desktopEntry(const QString& bundleID) {
    return QDir::homePath() + QStringLiteral("/.local/share/applications/") + bundleID +
           QStringLiteral(".desktop");
}

// Well formed as an id, eight lower-case hex digits, and given to no recorded group by these
// tests. That makes a bundle with it an orphan.
const QString kOrphanID = QStringLiteral("0000beef");

TEST_F(StoreTest, ReconcileRemovesAndUnregistersTheLauncherOfAGroupNoRecordHas) {
    Store store;
    const AppGroup work = store.create(QStringLiteral("Work"), {appA});
    // Brings the + button and the rest up to date first, so that the orphan is the only thing left
    // for the later reconcile to deal with.
    store.reconcile();
    const QString ghost = writeOrphan(kOrphanID, QStringLiteral("Ghost"), {appB});
    // Without this check, the later one for a missing entry would also pass if the entry had never
    // been written.
    ASSERT_TRUE(QFileInfo::exists(desktopEntry(GroupNames::bundleID(kOrphanID))));
    const QByteArray file = readAll(Paths::groupsFile());
    const QByteArray dock = readAll(dockFile());

    // The removal takes the bundle and its desktop entry, and it must leave Work's bundle, entry,
    // record and tile as they were.
    Store().reconcile();
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList({QStringLiteral("Work.app")}));
    EXPECT_FALSE(QFileInfo::exists(desktopEntry(GroupNames::bundleID(kOrphanID))));
    EXPECT_TRUE(QFileInfo::exists(desktopEntry(GroupNames::bundleID(work.id))));
    EXPECT_TRUE(CodeSigning::verify(GroupNames::launcherPath(work.name)));
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
    EXPECT_EQ(readAll(dockFile()), dock);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral(".local/share/Trash"))))
        << "removed, not put in the Trash";
}

// No groups file at all counts as a list without groups, so the orphan is removed. A file that
// exists but cannot be read is a different case, tested further down, where the bundles stay.
TEST_F(StoreTest, ReconcileRemovesTheLauncherOfAFirstCreateThatNeverSaved) {
    writeOrphan(kOrphanID, QStringLiteral("Ghost"), {appB});
    ASSERT_FALSE(QFileInfo::exists(Paths::groupsFile()));
    Store().reconcile();
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(desktopEntry(GroupNames::bundleID(kOrphanID))));
    // Reconcile had no record to save, so it must not create the file either.
    EXPECT_FALSE(QFileInfo::exists(Paths::groupsFile()));
}

// The orphan is written after the mark is set, so its folder carries the star. It must be
// recognised all the same, by what is inside and not by a folder name without the mark.
TEST_F(StoreTest, ReconcileRemovesAnOrphanUnderTheNameMark) {
    Store store;
    store.create(QStringLiteral("Work"), {appA});
    store.setPrefix(QStringLiteral("\u2605 "));
    writeOrphan(kOrphanID, QStringLiteral("Ghost"), {appB});
    ASSERT_EQ(bundlesIn(Paths::groups()),
              QStringList({QStringLiteral("\u2605 Ghost.app"), QStringLiteral("\u2605 Work.app")}));
    store.reconcile();
    EXPECT_EQ(bundlesIn(Paths::groups()), QStringList({QStringLiteral("\u2605 Work.app")}));
}

// One thing that reconcile must not take for an orphan. Most rows start from a real orphan and
// change a single property, so that each tests one condition.
struct Foreign {
    // Receives the folder with the fixture's apps, since the table is built before any fixture
    // exists.
    const char* name;
    // Makes something in the groups folder and returns its path.
    std::function<QString(const QString& apps)> make;
    friend void PrintTo(const Foreign& c, std::ostream* out) { *out << c.name; }
};

class ForeignInGroupsFolder : public StoreTest, public ::testing::WithParamInterface<Foreign> {};

// Only a bundle with our group identity for an unknown id is an orphan; everything else in the
// folder, down to the last byte, and every desktop entry stay as they are.
TEST_P(ForeignInGroupsFolder, IsLeftAsItIsByReconcile) {
    {
        // The inner scope ends this Store before the thing is made. Its reconcile has written all
        // that was due, so a later change on disk can only concern the new thing.
        Store store;
        store.create(QStringLiteral("Work"), {appA});
        store.reconcile();
    }
    const QString made = GetParam().make(home.file(QStringLiteral("Apps")));
    // Remembered because QFileInfo::exists follows links: a link must still be a link afterwards,
    // and not replaced by a folder.
    const bool link = QFileInfo(made).isSymLink();
    ASSERT_TRUE(link || QFileInfo::exists(made));
    // Taken after make, so it covers the new thing and all the files that were there before it.
    const std::map<QString, QByteArray> before = filesBelow(home.path());

    Store().reconcile();
    EXPECT_EQ(QFileInfo(made).isSymLink(), link);
    EXPECT_TRUE(link || QFileInfo(made).isDir());
    const std::map<QString, QByteArray> after = filesBelow(home.path());
    // Equal counts, together with each earlier path being found again below, mean that no file was
    // added either.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) {
        const auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path.toStdString() << " was removed";
        // Compared as a plain truth value so that a failure names the path instead of printing the
        // contents of both files.
        EXPECT_TRUE(found->second == bytes) << path.toStdString() << " changed";
    }
}

// The orphan's Info.plist with one change.
QString orphanWithInfo(const QString& apps, const std::function<void(plist_t info)>& change) {
    const QString bundle =
        writeOrphan(kOrphanID, QStringLiteral("Ghost"), {apps + QStringLiteral("/B.app")});
    const QString path = bundle + QStringLiteral("/Contents/Info.plist");
    // Can be read because writeOrphan has just written it; this is the owner of the tree that
    // change edits in place.
    std::optional<Plist> info = Plist::readFile(path);
    change(info->get());
    // Only the property list is written back. The bundle is not signed again after the change.
    writeAll(path, info->toXml());
    return bundle;
}

INSTANTIATE_TEST_SUITE_P(
    Things, ForeignInGroupsFolder,
    ::testing::Values(
        Foreign{"UsersOwnFolder",
                [](const QString&) {
                    // A plain folder without the bundle suffix and without an Info.plist.
                    const QString folder = Paths::groups() + QStringLiteral("/Notes");
                    writeAll(folder + QStringLiteral("/readme.txt"), "mine");
                    return folder;
                }},
        Foreign{
            "UsersOwnBundle",
            [](const QString&) { return makeAppBundle(Paths::groups(), QStringLiteral("Mine")); }},
        Foreign{"PlusButtonsBundle",
                [](const QString&) {
                    // A genuine launcher made by the same code, but with the identifier of the +
                    // button and no group id.
                    const QString bundle = Paths::groups() + QStringLiteral("/New Group.app");
                    Launchers::write(bundle, GroupNames::newGroupBundleID, GroupNames::newGroupName,
                                     std::nullopt, QStringLiteral("new"), IconRenderer::plusIcon);
                    return bundle;
                }},
        Foreign{"ForeignIdentifier",
                [](const QString& apps) {
                    // The group id is still that of the orphan; the foreign identifier alone must
                    // protect the bundle.
                    return orphanWithInfo(apps, [](plist_t dict) {
                        PlistNode::setMember(dict, "CFBundleIdentifier",
                                             Plist::string(QStringLiteral("com.example.ghost")));
                    });
                }},
        Foreign{"IdentifierOfAnotherID",
                [](const QString& apps) {
                    // Both values have the right form but name different groups, 0000beef and
                    // 0000cafe. They have to agree before a bundle counts as an orphan.
                    return orphanWithInfo(apps, [](plist_t dict) {
                        PlistNode::setMember(
                            dict, "CFBundleIdentifier",
                            Plist::string(GroupNames::bundleID(QStringLiteral("0000cafe"))));
                    });
                }},
        Foreign{"NoGroupID",
                [](const QString& apps) {
                    // The reverse of the foreign identifier: the identifier is right, but the id
                    // itself is missing.
                    return orphanWithInfo(
                        apps, [](plist_t dict) { plist_dict_remove_item(dict, "CVGroupID"); });
                }},
        Foreign{"GroupIDThatNoIDLooksLike",
                [](const QString& apps) {
                    // Id and identifier agree with each other here, so the upper-case letters are
                    // the only thing that speaks against it.
                    return orphanWithInfo(apps, [](plist_t dict) {
                        PlistNode::setMember(dict, "CVGroupID",
                                             Plist::string(QStringLiteral("0000BEEF")));
                        PlistNode::setMember(
                            dict, "CFBundleIdentifier",
                            Plist::string(GroupNames::bundleID(QStringLiteral("0000BEEF"))));
                    });
                }},
        Foreign{"DamagedInfoPlist",
                [](const QString& apps) {
                    const QString bundle = writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                                       {apps + QStringLiteral("/B.app")});
                    const QString plist = bundle + QStringLiteral("/Contents/Info.plist");
                    const QByteArray bytes = readAll(plist);
                    // Half of the file cannot be parsed, so it is unknown whose bundle this is,
                    // and unknown means that it stays.
                    writeAll(plist, bytes.left(bytes.size() / 2));
                    return bundle;
                }},
        Foreign{"InfoPlistNotADictionary",
                [](const QString& apps) {
                    const QString bundle = writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                                       {apps + QStringLiteral("/B.app")});
                    // This one can be parsed, but its root is an array, so a look-up by key must
                    // cope with a node that is no dictionary. The orphan's id appears in it as a
                    // bare string.
                    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
                             "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                             "<string>0000beef</string></array></plist>");
                    return bundle;
                }},
        Foreign{"NoInfoPlist",
                [](const QString& apps) {
                    const QString bundle = writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                                       {apps + QStringLiteral("/B.app")});
                    // The identity is read from this file. The folder's name and the rest of the
                    // launcher are not enough to claim it.
                    QFile::remove(bundle + QStringLiteral("/Contents/Info.plist"));
                    return bundle;
                }},
        Foreign{"LinkToAnOrphanElsewhere",
                [](const QString& apps) {
                    // The real bundle moves to the home folder and a link takes its place.
                    // Reconcile must neither remove the link nor follow it and delete the bundle
                    // it leads to.
                    const QString bundle = writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                                       {apps + QStringLiteral("/B.app")});
                    const QString elsewhere = QDir::homePath() + QStringLiteral("/Ghost.app");
                    QDir().rename(bundle, elsewhere);
                    QFile::link(elsewhere, bundle);
                    return bundle;
                }},
        Foreign{"NotNamedAsABundle",
                [](const QString& apps) {
                    const QString bundle = writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                                       {apps + QStringLiteral("/B.app")});
                    // The contents are a complete orphan; only the folder's suffix differs. The
                    // new path is returned because the test checks that what was made exists.
                    QDir().rename(bundle, bundle + QStringLiteral(".old"));
                    return bundle + QStringLiteral(".old");
                }},
        Foreign{"BundleOfARecordThatCannotBeActedOn",
                [](const QString& apps) {
                    // The added record has an acceptable id but a bell in its name, so the store
                    // does not list it. Its id still counts as known, and a bundle with that id is
                    // not an orphan.
                    QList<AppGroup> records = Store().groups();
                    records.append({kOrphanID, QStringLiteral("Ding\a"), {}});
                    writeAll(Paths::groupsFile(), GroupsFile::encode(records));
                    return writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                       {apps + QStringLiteral("/B.app")});
                }},
        Foreign{"BundleWhileNoLockCanBeTaken",
                [](const QString& apps) {
                    // Another process might be between writing a launcher and saving it.
                    const QString lock = Paths::groupsFile() + QStringLiteral(".lock");
                    // A folder in place of the lock file keeps the lock from being opened. The old
                    // file has to go first, or mkpath could not create the folder.
                    QFile::remove(lock);
                    QDir().mkpath(lock);
                    return writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                       {apps + QStringLiteral("/B.app")});
                }},
        Foreign{"BundlesBesideAnUnreadableGroupsFile",
                [](const QString& apps) {
                    // The text breaks off inside an id, so the recorded ids cannot be known.
                    // Removing bundles now could destroy those of groups that still exist.
                    writeAll(Paths::groupsFile(), "[{\"apps\":[],\"id\":\"0000");
                    return writeOrphan(kOrphanID, QStringLiteral("Ghost"),
                                       {apps + QStringLiteral("/B.app")});
                }}),
    [](const auto& test) { return std::string(test.param.name); });

// Every launcher file and desktop entry by path. The icon file's name holds the time it was
// written (in its own name, in Info.plist, and so in the seal's digest of Info.plist): it is made
// constant, and the digests follow, so that two writes of the same launchers compare equal.
std::map<QString, QByteArray> launcherFiles() {
    const QRegularExpression stamp(QStringLiteral("Icon-[0-9]{13}"));
    const QString constant = QStringLiteral("Icon-N");
    // In hexadecimal, the form in which the digests are searched for in the files' bytes further
    // down.
    const auto digest = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    };
    std::map<QString, QByteArray> files;
    // Maps the digest of a file as it was written to the digest of the same file with the constant
    // icon name. A file without the stamp maps to an equal value, which changes nothing.
    std::map<QByteArray, QByteArray> digests;
    for (const QString& folder :
         {Paths::launcherRoot(), QDir::homePath() + QStringLiteral("/.local/share/applications")}) {
        // Hidden files are included and subfolders are searched, so a leftover anywhere in the
        // launchers is part of the comparison.
        QDirIterator found(folder, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (found.hasNext()) {
            const QString path = found.next();
            const QByteArray bytes = readAll(path);
            // Latin-1 keeps every byte as it is.
            const QByteArray same = QString::fromLatin1(bytes).replace(stamp, constant).toLatin1();
            digests[digest(bytes)] = digest(same);
            // The stamp is also in the icon file's own path. The path is copied first, because
            // replace works in place.
            files[QString(path).replace(stamp, constant)] = same;
        }
    }
    // Done in a second pass, when the digests of all files are known: a seal may be read before
    // the file that it describes.
    for (auto& [path, bytes] : files) {
        for (const auto& [written, same] : digests)
            bytes.replace(written, same);
    }
    return files;
}

// Rebuilding all launchers together must give the same result as writing them one at a time, apart
// from the time stamps that launcherFiles evens out.
TEST_F(StoreTest, RebuildAllWritesEachLauncherAsWritingItAloneDoesAndInListOrder) {
    const QString folder = home.file(QStringLiteral("Apps"));
    const QString red = makeSolidIconBundle(folder, QStringLiteral("Red"), Qt::red);
    // The three sizes look different, so a rebuild that picked another size as its source would
    // change the pixels and be noticed.
    const QString green = makeIconBundle(
        folder, QStringLiteral("Green"),
        IcnsFile::encode({twoToneImage(32, Qt::green, Qt::white),
                          twoToneImage(128, Qt::green, Qt::black), solidImage(512, Qt::green)}));
    const QString blue = makeSolidIconBundle(folder, QStringLiteral("Blue"), Qt::blue);
    const QString note = home.file(QStringLiteral("Documents/note.txt"));
    writeAll(note, "a note");
    Store store;
    // The groups share apps in different orders and numbers. Nine also holds a text file, an app
    // that does not exist and a plain folder, so paths without an app's icon take part as well.
    const QList<AppGroup> groups{
        store.create(QStringLiteral("Two"), {red, green}),
        store.create(QStringLiteral("Nine"), {green, red, appA, blue, appB, note, appC,
                                              home.file(QStringLiteral("Apps/Gone.app")), folder}),
        store.create(QStringLiteral("Three"), {blue, appA, red})};
    // The order here, the + button and then the groups, is the one expected of rebuildAll below.
    Launchers::writeNewGroup();
    for (const AppGroup& group : groups)
        Launchers::write(group);
    // Taken before rebuildAll, which writes to the same places and would replace these files.
    const std::map<QString, QByteArray> alone = launcherFiles();

    store.rebuildAll();
    const std::map<QString, QByteArray> rebuilt = launcherFiles();
    QStringList paths;
    for (const auto& [path, bytes] : rebuilt)
        paths.append(path);
    // One icon for each of the three groups and one for the + button. A higher number would mean
    // that icons with older stamps were left in the bundles.
    EXPECT_EQ(paths.filter(QStringLiteral(".icns")).size(), 4);
    // Equal counts, together with each path being found again in the loop, mean that both runs
    // left the same set of files.
    ASSERT_EQ(rebuilt.size(), alone.size()) << paths.join(QLatin1Char('\n')).toStdString();
    for (const auto& [path, bytes] : alone) {
        const auto found = rebuilt.find(path);
        ASSERT_NE(found, rebuilt.end()) << path.toStdString();
        EXPECT_TRUE(found->second == bytes) << path.toStdString() << " differs";
    }
    // The comparison works on altered bytes, so the seals are checked once more on the real files.
    for (const AppGroup& group : groups)
        EXPECT_TRUE(CodeSigning::verify(GroupNames::launcherPath(group.name)))
            << group.name.toStdString();

    // Each bundle's icon is named for the time it was written: "+" first, then the list's order.
    QStringList stamps;
    for (const QString& bundle :
         {Launchers::newGroupURL(), GroupNames::launcherPath(groups[0].name),
          GroupNames::launcherPath(groups[1].name), GroupNames::launcherPath(groups[2].name)})
        stamps.append(infoString(bundle, "CFBundleIconFile"));
    QStringList sorted = stamps;
    // The stamps have the same prefix and the same number of digits, so sorting them as text sorts
    // them by time. Two equal stamps pass as well.
    sorted.sort();
    EXPECT_EQ(stamps.join(QLatin1Char(' ')).toStdString(),
              sorted.join(QLatin1Char(' ')).toStdString());
}

} // namespace

/*
 * Exercises the group store against real files in a temporary home: the saved list, the launcher
 * bundles and the Dock's preferences. A typical test creates groups, starts watching the files for
 * writes, performs one operation and then compares the store, the disk and the order of Dock
 * labels. Counting writes matters as much as the content, since several operations must write once
 * or not at all. The watches are set up after the preparation, so that its writes aren't counted.
 */
#include "model/Store.h"
#include "dock/DockPrefs.h"
#include "launchers/Launchers.h"
#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/ModelEnvironment.h"
#include "model/NameMark.h"
#include "model/Paths.h"
#include "platform/AppBundle.h"
#include "platform/PreferencesDomain.h"
#include "support/TempHome.h"
#include "support/WriteWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Built on each call so that it follows the home directory in force at that moment.
QString dockFile() {
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.apple.dock.plist");
}

// Reads the labels in tile order, so one comparison checks both which tiles exist and where they
// stand.
QStringList dockLabels() {
    QStringList labels;
    const Plist tiles = DockPrefs::tiles();
    for (uint32_t i = 0; i < plist_array_get_size(tiles.get()); ++i) {
        // The nodes fetched here are borrowed from the array, so tiles must stay alive for the
        // whole loop.
        const plist_t data = PlistNode::member(plist_array_get_item(tiles.get(), i), "tile-data");
        // A tile without a readable label shows up as "?" instead of being skipped, so it still
        // counts and keeps its position.
        labels.append(
            PlistNode::string(PlistNode::member(data, "file-label")).value_or(QStringLiteral("?")));
    }
    return labels;
}

// Starts each test with three app bundles and a Dock of two tiles, so group tiles have something
// to be placed between.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        appA = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));
        appB = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("B"));
        appC = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("C"));
        // A Dock holding one app of the user's and the + button.
        DockPrefs::insert(QStringLiteral("/Applications/Safari.app"), QStringLiteral("Safari"),
                          QStringLiteral("com.apple.Safari"), std::nullopt);
        // Inserted second so that it stands last; the tests expect groups to land between Safari
        // and this tile.
        DockPrefs::insert(Launchers::newGroupURL(), GroupNames::newGroupName,
                          GroupNames::newGroupBundleID, std::nullopt);
    }

    ModelEnvironment environment;
    const TempHome& home = environment.home;
    QString appA, appB, appC;
};

TEST_F(StoreTest, CreateCleansDeduplicatesWritesAndDocksInFrontOfThePlusTile) {
    Store store;
    WriteWatch fileWrites(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    // Four paths shrink to two: the "/." form is cleaned to appA and so counts as a duplicate, as
    // does the final appA, and the order of first mention is kept. In the name the outer spaces go
    // and the slash becomes a hyphen.
    const AppGroup group = store.create(QStringLiteral("  Video / Tools "),
                                        {appA, appA + QStringLiteral("/."), appB, appA});
    EXPECT_EQ(group.name, QStringLiteral("Video - Tools"));
    EXPECT_EQ(group.apps, QStringList({appA, appB}));
    EXPECT_EQ(group.id.size(), 8);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(group.id).hasMatch());
    // One create means one write of the file and one of the Dock, however many steps it takes
    // inside.
    EXPECT_EQ(fileWrites.takeCount(), 1);
    EXPECT_EQ(dockWrites.takeCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(Paths::groups() +
                                  QStringLiteral("/Video - Tools.app/Contents/Info.plist")));
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("Video - Tools"),
                                         QStringLiteral("New Group")}));
    // A new Store sees only what is on disk, so this checks that the saved list matches the one in
    // memory.
    EXPECT_EQ(Store().groups(), store.groups());
}

TEST_F(StoreTest, RefusedCreateChangesNothing) {
    Store store;
    store.create(QStringLiteral("Work"), {appA});
    const QByteArray file = readAll(Paths::groupsFile());
    const QByteArray dock = readAll(dockFile());
    // The inner try checks the message and rethrows, so that EXPECT_THROW still sees the exception
    // and can check its type.
    EXPECT_THROW(
        {
            try {
                // "WORK" differs from "Work" only in letter case, which is enough for a clash. The
                // message quotes the name as it was just typed.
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
    // Points at a bundle that doesn't exist, so there is no launcher program to copy. The next
    // fixture's ModelEnvironment sets the path back.
    AppBundle::setMainExecutable(
        home.file(QStringLiteral("Elsewhere.app/Contents/MacOS/Corvella")));
    Store store;
    try {
        store.create(QStringLiteral("Work"), {appA});
        FAIL() << "create succeeded without a launcher program";
    } catch (const CVError& error) {
        EXPECT_EQ(error.message,
                  QStringLiteral("Corvella's launcher is missing. Download Corvella again."));
    }
    // After the failure neither the list nor the disk may know the group; a record without a
    // launcher would be left otherwise.
    EXPECT_TRUE(store.groups().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Paths::groupsFile()));
}

TEST_F(StoreTest, RenameByLetterCaseRelocatesAndUpdatesTheTile) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("video"), {appA});
    // On a file system that ignores letter case, the old and new bundle paths name the same
    // folder, so the rename can't treat an existing target as a clash.
    store.rename(group.id, QStringLiteral("Video"));
    EXPECT_EQ(store.group(group.id)->name, QStringLiteral("Video"));
    // Listing the folder shows the stored letter case, which an existence check could not.
    // QDir::Hidden makes a leftover with a leading dot show up too.
    EXPECT_EQ(QDir(Paths::groups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("Video.app")}));
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("Video"),
                                         QStringLiteral("New Group")}));
    const Plist tiles = DockPrefs::tiles();
    // Index 1 is the group's tile, between Safari and the + button; its path must change along
    // with its label.
    EXPECT_EQ(DockPrefs::path(plist_array_get_item(tiles.get(), 1)),
              Paths::groups() + QStringLiteral("/Video.app"));
}

TEST_F(StoreTest, RenameToTheSameCleanedNameWritesNothing) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Video"), {appA});
    WriteWatch fileWrites(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    // The trailing space is cleaned away before comparing, so this is the name the group already
    // has.
    store.rename(group.id, QStringLiteral("Video "));
    // An unknown id is ignored without an exception, even though the new name is free.
    store.rename(QStringLiteral("00000000"), QStringLiteral("Other"));
    EXPECT_EQ(fileWrites.takeCount(), 0);
    EXPECT_EQ(dockWrites.takeCount(), 0);
}

TEST_F(StoreTest, RenameOntoAnotherGroupsNameIsRefused) {
    Store store;
    store.create(QStringLiteral("Work"), {});
    const AppGroup play = store.create(QStringLiteral("Play"), {});
    EXPECT_THROW(store.rename(play.id, QStringLiteral("work")), CVError);
    EXPECT_EQ(store.group(play.id)->name, QStringLiteral("Play"));
}

TEST_F(StoreTest, DeleteRemovesTileBundleAndRecord) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    // Worked out before the delete, so the check afterwards looks at the path the bundle really
    // had.
    const QString bundle = GroupNames::launcherPath(group.name);
    store.deleteGroup(group.id);
    EXPECT_TRUE(store.groups().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("New Group")}));
    EXPECT_EQ(readAll(Paths::groupsFile()), QByteArray("[\n\n]"));
}

TEST_F(StoreTest, DeleteOfAnUnknownIdChangesNothing) {
    Store store;
    store.create(QStringLiteral("Work"), {appA});
    WriteWatch fileWrites(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    // create gives random-looking ids of this form, but the store holds a single group, so this id
    // stands for one it doesn't know.
    store.deleteGroup(QStringLiteral("ffffffff"));
    EXPECT_EQ(fileWrites.takeCount(), 0);
    EXPECT_EQ(dockWrites.takeCount(), 0);
}

TEST_F(StoreTest, AddAppendsNewPathsAndSkipsKnownOnes) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA, appB});
    WriteWatch fileWrites(Paths::groupsFile());
    // The trailing slash is cleaned off first, so both paths are already known and nothing is
    // saved.
    store.add({appB + QStringLiteral("/"), appA}, group.id);
    EXPECT_EQ(fileWrites.takeCount(), 0);
    // One new path among known ones causes one write, and only appC is appended.
    store.add({appC, appA}, group.id);
    EXPECT_EQ(fileWrites.takeCount(), 1);
    EXPECT_EQ(store.group(group.id)->apps, QStringList({appA, appB, appC}));
}

TEST_F(StoreTest, RemoveSavesEvenWhenThePathIsNotInTheGroup) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA, appB});
    WriteWatch fileWrites(Paths::groupsFile());
    // Unlike add, remove saves even when nothing matched.
    store.remove(appC, group.id);
    EXPECT_EQ(fileWrites.takeCount(), 1);
    store.remove(appA, group.id);
    // Expects 1 and not 2, because takeCount starts the count again after the previous check.
    EXPECT_EQ(fileWrites.takeCount(), 1);
    EXPECT_EQ(store.group(group.id)->apps, QStringList({appB}));
}

// One reordering of a group holding A, B and C, written as indexes 0, 1 and 2.
struct MoveCase {
    const char* name;
    int app;
    int before; // -1: none, 9: a path not in the group
    std::vector<int> expected;
    // Expected saves; 0 where the order comes out as it was.
    int writes;
    friend void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }
};

class StoreMove : public StoreTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(StoreMove, ReordersAndSavesOnlyOnChange) {
    Store store;
    const QStringList apps{appA, appB, appC};
    const AppGroup group = store.create(QStringLiteral("Work"), apps);
    WriteWatch fileWrites(Paths::groupsFile());
    // Index 9 gives a path in the same folder that was never added to the group.
    const auto path = [&](int i) {
        return i == 9 ? home.file(QStringLiteral("Apps/Z.app")) : apps[i];
    };
    store.move(apps[GetParam().app],
               GetParam().before < 0 ? std::nullopt : std::optional(path(GetParam().before)),
               group.id);
    QStringList expected;
    for (int i : GetParam().expected)
        expected.append(apps[i]);
    EXPECT_EQ(store.group(group.id)->apps, expected);
    EXPECT_EQ(fileWrites.takeCount(), GetParam().writes);
}

// The results match taking the app out first and then looking for the target. LastBeforeFirst puts
// C before A and gives C, A, B. In BeforeItselfGoesToEnd A is no longer there to be found, so it
// goes to the end: B, C, A. LastBeforeItself does the same with C, which was last already, so the
// order is unchanged and nothing is written.
INSTANTIATE_TEST_SUITE_P(
    Moves, StoreMove,
    ::testing::Values(MoveCase{"LastBeforeFirst", 2, 0, {2, 0, 1}, 1},
                      MoveCase{"BeforeUnknownGoesToEnd", 0, 9, {1, 2, 0}, 1},
                      MoveCase{"NoBeforeGoesToEnd", 1, -1, {0, 2, 1}, 1},
                      MoveCase{"BeforeItselfGoesToEnd", 0, 0, {1, 2, 0}, 1},
                      MoveCase{"LastBeforeItselfWritesNothing", 2, 2, {0, 1, 2}, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(StoreTest, NameMarkMovesEveryLauncherAndLabelButNotTheFile) {
    Store store;
    store.create(QStringLiteral("Work"), {appA});
    store.create(QStringLiteral("Play"), {appB});
    const QByteArray file = readAll(Paths::groupsFile());
    WriteWatch dockWrites(dockFile());
    store.setPrefix(QStringLiteral("\u2605 "));
    EXPECT_EQ(NameMark::current(), QStringLiteral("\u2605 "));
    // The folder listing is sorted by name, so Play comes first here, while the Dock keeps the
    // order in which the groups were created.
    EXPECT_EQ(QDir(Paths::groups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("\u2605 Play.app"), QStringLiteral("\u2605 Work.app")}));
    EXPECT_EQ(dockLabels(),
              QStringList({QStringLiteral("Safari"), QStringLiteral("\u2605 Work"),
                           QStringLiteral("\u2605 Play"), QStringLiteral("New Group")}));
    // The mark is shown in bundle names and labels but isn't part of the saved names, so the file
    // stays the same.
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
    // Two groups were relabelled, one Dock write for each.
    EXPECT_EQ(dockWrites.takeCount(), 2);
    // Setting the mark already in force must not touch the Dock.
    store.setPrefix(QStringLiteral("\u2605 "));
    EXPECT_EQ(dockWrites.takeCount(), 0);
    store.setPrefix(QString());
}

TEST_F(StoreTest, PutInDockRepairsTheLauncherAndInsertsBeforeThePlusTile) {
    Store store;
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    // Takes away both the tile and the bundle but leaves the record, so putInDock has to rebuild
    // the launcher as well as insert the tile.
    DockPrefs::remove(GroupNames::bundleID(group.id));
    QDir(GroupNames::launcherPath(group.name)).removeRecursively();
    store.putInDock(group.id);
    EXPECT_EQ(Launchers::installedVersion(GroupNames::launcherPath(group.name)), 2);
    EXPECT_EQ(dockLabels(), QStringList({QStringLiteral("Safari"), QStringLiteral("Work"),
                                         QStringLiteral("New Group")}));
}

TEST_F(StoreTest, ReconcileWritesOnlyWhatIsMissingOrOutdated) {
    Store store;
    const AppGroup work = store.create(QStringLiteral("Work"), {appA});
    const AppGroup play = store.create(QStringLiteral("Play"), {appB});
    // Brings everything up to date first, so the second call below has just one thing to repair.
    store.reconcile(); // writes the + button
    const QString workInfo =
        GroupNames::launcherPath(work.name) + QStringLiteral("/Contents/Info.plist");
    const QByteArray before = readAll(workInfo);
    const QByteArray file = readAll(Paths::groupsFile());
    const QByteArray dock = readAll(dockFile());
    // Catches a rewrite with identical bytes, which comparing the content before and after would
    // miss.
    WriteWatch workWrites(workInfo);
    QDir(GroupNames::launcherPath(play.name)).removeRecursively();
    store.reconcile();
    EXPECT_EQ(workWrites.takeCount(), 0);
    EXPECT_EQ(readAll(workInfo), before);
    EXPECT_EQ(Launchers::installedVersion(GroupNames::launcherPath(play.name)), 2);
    EXPECT_EQ(Launchers::installedVersion(Launchers::newGroupURL()), 2);
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
    // Play's tile was never removed and its bundle comes back at the same path, so the Dock has no
    // reason to change.
    EXPECT_EQ(readAll(dockFile()), dock);
}

TEST_F(StoreTest, ChangesAreAnnouncedBeforeTheyTakeEffect) {
    Store store;
    QList<qsizetype> sizesSeen;
    // The slot reads the store while the signal is being sent, so it records the size before the
    // change. Creating, adding and deleting give 0, 1, 1; a signal sent afterwards would give 1,
    // 1, 0.
    QObject::connect(&store, &Store::groupsWillChange,
                     [&] { sizesSeen.append(store.groups().size()); });
    const AppGroup group = store.create(QStringLiteral("Work"), {appA});
    store.add({appB}, group.id);
    store.deleteGroup(group.id);
    EXPECT_EQ(sizesSeen, QList<qsizetype>({0, 1, 1}));
}

} // namespace

// Several writers of the groups file: stores of other processes (here, other Store objects) and
// a change whose save failed.
#include "dock/NullDock.h"
#include "model/GroupsFile.h"
#include "model/ModelEnvironment.h"
#include "model/Paths.h"
#include "store/Store.h"
#include "support/FileSizeLimit.h"
#include "support/StandInDock.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// Checks that stores sharing one groups file don't lose each other's changes. The tests play
// separate processes by making several Store objects, changing groups through one and comparing
// both the file and a store's own list with what should result. Stores are built at chosen
// moments, because what a store has already loaded when another one writes is the point of most
// cases. Lock and save failures are provoked through the file system.
class StoreWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        appA = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));
        appB = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("B"));
        appC = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("C"));
    }

    // Parses the file anew on each call, so a comparison with it tests what was saved, not what a
    // store holds in memory.
    static QList<AppGroup> inFile() { return GroupsFile::load(Paths::groupsFile()).groups; }

    ModelEnvironment environment;
    // Refers into `environment`, so it must stay declared after it: members are initialized in
    // order of declaration.
    const TempHome& home = environment.home;
    QString appA, appB, appC;
};

TEST_F(StoreWriters, EachStoreKeepsTheGroupsAnotherSavedMeanwhile) {
    Store first;
    Store second;
    const AppGroup work = first.create(QStringLiteral("Work"), {appA});
    // The second store loaded before Work existed; its change must not write Work away.
    const AppGroup play = second.create(QStringLiteral("Play"), {});
    EXPECT_EQ(inFile(), (QList<AppGroup>{work, play}));
    EXPECT_EQ(second.groups(), inFile());

    // `first` has not been told of Play, so adding by its id works only if the change is applied
    // to the file's current groups.
    first.add({appB}, play.id);
    const AppGroup played{play.id, play.name, {appB}};
    EXPECT_EQ(inFile(), (QList<AppGroup>{work, played}));
    EXPECT_EQ(first.groups(), inFile());
    // A name taken by another writer is refused even though this store never saw it made.
    Store third;
    second.rename(play.id, QStringLiteral("Games"));
    // `third` was built while the group was still called Play. "games" against "Games" also shows
    // that the comparison ignores case.
    EXPECT_THROW(third.create(QStringLiteral("games"), {}), std::exception);
    EXPECT_EQ(inFile().size(), 2);
}

TEST_F(StoreWriters, AFollowingStoreAnnouncesAnotherWritersChangeAtOnce) {
    // The event loop runs here: no Dock restart may reach a Dock.
    Store running;
    running.useDock(std::make_unique<NullDock>());
    running.followFile();
    int announced = 0;
    QObject::connect(&running, &Store::groupsWillChange, [&] { ++announced; });
    Store other;
    other.useDock(std::make_unique<NullDock>());
    const AppGroup work = other.create(QStringLiteral("Work"), {appA});
    // Ends as soon as the change arrives; the 10-second deadline only keeps a missed notification
    // from hanging the test.
    for (QDeadlineTimer deadline(10000); running.groups().isEmpty() && !deadline.hasExpired();)
        spin(20);
    EXPECT_EQ(running.groups(), QList<AppGroup>{work});
    EXPECT_EQ(announced, 1);

    // Its own writes are not news to it.
    running.add({appB}, work.id);
    // Leaves time for a late notice of the store's own write, which would raise the count to 3;
    // the add itself accounts for the step from 1 to 2.
    spin(300);
    EXPECT_EQ(announced, 2);
}

TEST_F(StoreWriters, WithoutItsLockAnOperationStillSavesAndSaysWhy) {
    const QString lockFile = Paths::groupsFile() + QStringLiteral(".lock");
    // A directory in the lock file's place makes opening it fail while the groups file beside it
    // stays writable.
    ASSERT_TRUE(QDir().mkpath(lockFile));
    Store store;
    const AppGroup work = store.create(QStringLiteral("Work"), {appA});
    EXPECT_EQ(inFile(), QList<AppGroup>{work});
    EXPECT_EQ(store.lastLockFailure(),
              QStringLiteral("Couldn't open the lock file “%1”: Is a directory").arg(lockFile));

    ASSERT_TRUE(QDir(lockFile).removeRecursively());
    store.add({appB}, work.id);
    EXPECT_EQ(store.lastLockFailure(), std::nullopt);
}

TEST_F(StoreWriters, AChangeWhoseSaveFailedIsMergedWithAnotherWritersNotDropped) {
    Store store;
    const AppGroup work = store.create(QStringLiteral("Work"), {appA});
    {
        // Eight bytes are too few for the groups, so the save fails; the inner scope lifts the
        // limit before anything else is written.
        const FileSizeLimit limit(8);
        store.add({appB}, work.id);
    }
    ASSERT_TRUE(store.lastSaveFailure());
    ASSERT_EQ(inFile(), QList<AppGroup>{work});

    Store other;
    const AppGroup play = other.create(QStringLiteral("Play"), {});
    // This save has to combine three things: the unsaved appB in Work, Play from the file, and the
    // new appC.
    store.add({appC}, play.id);
    EXPECT_EQ(store.lastSaveFailure(), std::nullopt);
    const QList<AppGroup> expected{AppGroup{work.id, work.name, {appA, appB}},
                                   AppGroup{play.id, play.name, {appC}}};
    EXPECT_EQ(inFile(), expected);
    EXPECT_EQ(store.groups(), expected);
}

} // namespace

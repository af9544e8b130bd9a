// The menu-bar program's store, whose launcher repairs and rewrites wait for the event loop: it
// answers before any launcher is written, repairs every one afterwards (a clicked one first),
// and adds in a row cause one rewrite. Also a launcher write killed half way.
#include "dock/NullDock.h"
#include "launchers/Launchers.h"
#include "model/GroupNames.h"
#include "model/ModelEnvironment.h"
#include "model/Paths.h"
#include "platform/CodeSigning.h"
#include "store/Store.h"
#include "support/StandInDock.h"
#include "support/TempHome.h"
#include "support/WriteWatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Each test starts with two app bundles in its own temporary home and no groups. The Dock is a
// NullDock throughout, so only the launchers on disk are looked at.
class LauncherQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));
        other = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("B"));
    }

    // Runs the event loop until the store has no launcher work left (or a generous bound).
    static void untilIdle(const Store& store) {
        // Returns quietly when the time runs out, so the expectations after it are what fail if
        // work is still pending.
        for (QDeadlineTimer deadline(60000);
             store.launcherWritesPending() && !deadline.hasExpired();)
            spin(20);
    }

    // A bundle is a folder, so this is the folder's own modification time, which the tests take as
    // the moment it was written.
    static QDateTime written(const QString& bundle) {
        return QFileInfo(bundle).lastModified().toUTC();
    }

    // Hidden entries are listed so that a leftover of an unfinished write shows up. The list is
    // sorted by name, and a folder that doesn't exist gives an empty one.
    static QStringList groupsFolder() {
        return QDir(Paths::groups())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    ModelEnvironment environment;
    // Refers into `environment`, so it has to be declared after it: members are initialised in
    // order of declaration.
    const TempHome& home = environment.home;
    QString app, other;
};

TEST_F(LauncherQueue, StartAnswersBeforeAnyLauncherAndRepairsThemAllClickedFirst) {
    QList<AppGroup> made;
    {
        // This store ends with the block, so the second one has to find the three groups from what
        // this one saved.
        Store writer;
        writer.useDock(std::make_unique<NullDock>());
        for (const QString& name :
             {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")})
            made.append(writer.create(name, {app}));
    }
    // Only the launchers go. The groups stay, which leaves reconcile one launcher to restore for
    // each.
    ASSERT_TRUE(QDir(Paths::groups()).removeRecursively());

    Store store;
    store.useDock(std::make_unique<NullDock>());
    // Has to come before reconcile, so that the repairs are queued instead of done within the
    // call.
    store.writeLaunchersLater();
    store.reconcile();
    // The event loop has not run since reconcile, so no queued write can have happened yet.
    EXPECT_EQ(groupsFolder(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(Launchers::newGroupURL()));
    EXPECT_TRUE(store.launcherWritesPending());

    // "Three" is last in the list, so only this call can bring its launcher to the front.
    store.launcherFirst(made[2].id);
    untilIdle(store);
    // Sorted by name, which says nothing about the order of writing; the times below do that.
    EXPECT_EQ(groupsFolder(), (QStringList{QStringLiteral("One.app"), QStringLiteral("Three.app"),
                                           QStringLiteral("Two.app")}));
    for (const AppGroup& group : made) {
        const QString bundle = GroupNames::launcherPath(group.name);
        EXPECT_EQ(Launchers::installedVersion(bundle), Launchers::currentVersion)
            << group.name.toStdString();
        EXPECT_TRUE(CodeSigning::verify(bundle)) << group.name.toStdString();
    }
    // The clicked group's launcher first, then the + button's, then the others in list order.
    const QString plus = Launchers::newGroupURL();
    // With the names above, the expected order is Three, the + button, One, Two. The comparisons
    // are strict, so two equal times would fail.
    EXPECT_LT(written(GroupNames::launcherPath(made[2].name)), written(plus));
    EXPECT_LT(written(plus), written(GroupNames::launcherPath(made[0].name)));
    EXPECT_LT(written(GroupNames::launcherPath(made[0].name)),
              written(GroupNames::launcherPath(made[1].name)));
}

TEST_F(LauncherQueue, AddsInARowRewriteTheLauncherOnceAfterThem) {
    Store store;
    store.useDock(std::make_unique<NullDock>());
    const AppGroup work = store.create(QStringLiteral("Work"), {});
    // Switched on after create, so the launcher of the empty group is already on disk to compare
    // with.
    store.writeLaunchersLater();
    const QString bundle = GroupNames::launcherPath(work.name);
    const QByteArray before = readAll(bundle + QStringLiteral("/Contents/Info.plist"));
    // Made after create, so that first write is not counted.
    WriteWatch moves(bundle);

    // The group goes from no apps to A, then A and B, then B alone. The final list differs from
    // the empty one, so the rewritten Info.plist has to differ too.
    store.add({app}, work.id);
    store.add({other}, work.id);
    store.remove(app, work.id);
    EXPECT_EQ(store.group(work.id)->apps, QStringList{other});
    EXPECT_EQ(readAll(bundle + QStringLiteral("/Contents/Info.plist")), before);
    EXPECT_EQ(moves.takeCount(), 0);

    untilIdle(store);
    EXPECT_EQ(moves.takeCount(), 1);
    EXPECT_NE(readAll(bundle + QStringLiteral("/Contents/Info.plist")), before);
    EXPECT_TRUE(CodeSigning::verify(bundle));
}

TEST_F(LauncherQueue, RewriteStillWaitingIsDoneBeforeTheProcessEnds) {
    Store store;
    store.useDock(std::make_unique<NullDock>());
    const AppGroup work = store.create(QStringLiteral("Work"), {});
    store.writeLaunchersLater();
    WriteWatch moves(GroupNames::launcherPath(work.name));
    store.add({app}, work.id);
    // No event loop runs between add and this call, so the one write counted below was done by the
    // call itself.
    store.finishLauncherWrites();
    EXPECT_FALSE(store.launcherWritesPending());
    EXPECT_EQ(moves.takeCount(), 1);
}

// A copy of the program whose codesign tool ends the program as it signs: the write is killed
// after every piece of the new bundle is written and before it is moved into place.
TEST_F(LauncherQueue, WriteKilledHalfWayLeavesTheOldBundleWholeAndReconcileClearsTheRest) {
    Store store;
    store.useDock(std::make_unique<NullDock>());
    const AppGroup work = store.create(QStringLiteral("Work"), {app});
    const QString bundle = GroupNames::launcherPath(work.name);
    // A stale executable makes the bundle one that a repair writes again.
    writeAll(bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), "stale");
    // Taken after the stale executable is put in, so the comparison below shows that the killed
    // write left even that file alone.
    const auto before = filesBelow(bundle);

    const QString copy = home.file(QStringLiteral("Copy.app/Contents"));
    QDir().mkpath(copy + QStringLiteral("/MacOS"));
    for (const char* file : {"/MacOS/Corvella", "/MacOS/CorvellaLauncher"})
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents") + QLatin1String(file),
                        copy + QLatin1String(file)));
    // A first argument of --force kills the parent process, which is the program that ran the
    // tool. SIGKILL can't be caught, so no cleanup runs there. With other arguments the tool just
    // fails.
    writeAll(copy + QStringLiteral("/Helpers/codesign"),
             "#!/bin/sh\n[ \"$1\" = --force ] && kill -9 $PPID\nexit 1\n");
    QFile::setPermissions(copy + QStringLiteral("/Helpers/codesign"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Renaming the group to the name it already has makes the program write the launcher again
    // under the same path. The child inherits this process's environment and so works in the same
    // home.
    QProcess program;
    program.start(copy + QStringLiteral("/MacOS/Corvella"),
                  {QStringLiteral("--rename"), work.name, work.name});
    ASSERT_TRUE(program.waitForFinished(60000));
    // A normal exit would mean that the signing step was never reached.
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(filesBelow(bundle), before);
    EXPECT_EQ(groupsFolder(),
              (QStringList{QStringLiteral(".cv-write-") + work.id + QStringLiteral(".app"),
                           QStringLiteral("Work.app")}));

    // This store is not told to write later, so the repair is finished when reconcile returns and
    // no event loop is needed.
    Store next;
    next.useDock(std::make_unique<NullDock>());
    next.reconcile();
    EXPECT_EQ(groupsFolder(), QStringList{QStringLiteral("Work.app")});
    EXPECT_TRUE(CodeSigning::verify(bundle));
    EXPECT_EQ(readAll(bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher")),
              readAll(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/CorvellaLauncher")));
}

} // namespace

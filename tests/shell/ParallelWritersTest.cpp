// Many command-line runs at once, each creating a group: none may save its list over another's.
#include "dock/DockPrefs.h"
#include "model/GroupNames.h"
#include "model/GroupsFile.h"
#include "model/Paths.h"
#include "platform/PreferencesDomain.h"
#include "support/TempHome.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella");

// The parameter is the number of overlapping runs. Each case has its own home, so the lists
// checked at the end hold no groups of another case.
class ParallelCreates : public ::testing::TestWithParam<int> {
  protected:
    TempHome home;
};

TEST_P(ParallelCreates, LeaveEveryGroupInTheFileTheFolderAndTheDock) {
    const int count = GetParam();
    // The user's own Dock: an app tile and a setting the program never touches.
    DockPrefs::insert(QStringLiteral("/Applications/Safari.app"), QStringLiteral("Safari"),
                      QStringLiteral("com.apple.Safari"), std::nullopt);
    PreferencesDomain& dock = PreferencesDomain::named(DockPrefs::domain);
    dock.setValue(QStringLiteral("tilesize"), Plist::integer(61));
    // The runs are separate processes, so the domain is synchronized before the first of them
    // starts.
    dock.synchronize();
    const QString app = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));

    // All runs are started before any is waited for; waiting inside the first loop would run them
    // one after another and test no contention.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int n = 1; n <= count; ++n) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(kProgram,
                           {QStringLiteral("--create"), QStringLiteral("G%1").arg(n), app});
    }
    for (const auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(100000));
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardOutput().toStdString();
    }

    const GroupsFile::Loaded loaded = GroupsFile::load(Paths::groupsFile());
    // Checked first, because a file damaged by overlapping writes should fail as such and not as a
    // list with missing names.
    ASSERT_FALSE(loaded.unreadable);
    QStringList names, ids;
    for (const AppGroup& group : loaded.groups) {
        names.append(group.name);
        ids.append(group.id);
        EXPECT_EQ(group.apps, QStringList{app});
    }
    // The runs finish in no fixed order, so both sides are sorted. The sort is by text: with 20
    // runs, G10 comes before G2 in both lists.
    names.sort();
    QStringList expected;
    for (int n = 1; n <= count; ++n)
        expected.append(QStringLiteral("G%1").arg(n));
    expected.sort();
    EXPECT_EQ(names, expected);

    QStringList bundles = QDir(Paths::groups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bundles.sort();
    // Needs no sort of its own: "." sorts before the digits, so G1.app still comes before G10.app
    // once the suffix is added.
    QStringList expectedBundles;
    for (const QString& name : expected)
        expectedBundles.append(name + QStringLiteral(".app"));
    EXPECT_EQ(bundles, expectedBundles);

    const Plist tiles = DockPrefs::tiles();
    QStringList tileIDs;
    // A tile without a bundle ID adds an empty string, so it shows up as a mismatch instead of
    // being skipped.
    for (uint32_t i = 0; i < plist_array_get_size(tiles.get()); ++i)
        tileIDs.append(
            DockPrefs::bundleID(plist_array_get_item(tiles.get(), i)).value_or(QString()));
    // The expected IDs come from the group ids in the saved file, which ties each Dock tile to a
    // saved group; a lost or doubled tile changes the list.
    QStringList expectedTiles{QStringLiteral("com.apple.Safari")};
    for (const QString& id : ids)
        expectedTiles.append(GroupNames::bundleID(id));
    tileIDs.sort();
    expectedTiles.sort();
    EXPECT_EQ(tileIDs, expectedTiles);
    EXPECT_EQ(DockPrefs::tileSize(), 61);
}

// A lock that cannot be taken is worked without, and the user is told on the error stream.
TEST(CommandLineLock, WithoutItTheGroupIsStillMadeAndAWarningSaysWhy) {
    const TempHome home;
    const QString lockFile = Paths::groupsFile() + QStringLiteral(".lock");
    // A folder in the lock file's place makes opening it for writing fail even for root, with the
    // "Is a directory" that the warning quotes.
    ASSERT_TRUE(QDir().mkpath(lockFile));
    QProcess run;
    run.start(kProgram, {QStringLiteral("--create"), QStringLiteral("Work")});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()),
              QStringLiteral("Created Work with 0 apps: %1\n")
                  .arg(Paths::groups() + QStringLiteral("/Work.app")));
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardError()),
              QStringLiteral("Warning: Couldn't open the lock file “%1”: Is a directory. Went on "
                             "without it.\n")
                  .arg(lockFile));
    const GroupsFile::Loaded loaded = GroupsFile::load(Paths::groupsFile());
    ASSERT_EQ(loaded.groups.size(), 1);
    EXPECT_EQ(loaded.groups.first().name, QStringLiteral("Work"));
}

// The cases are named Of6 and Of20 after their number of runs.
INSTANTIATE_TEST_SUITE_P(Runs, ParallelCreates, ::testing::Values(6, 20),
                         [](const auto& tested) { return "Of" + std::to_string(tested.param); });

} // namespace

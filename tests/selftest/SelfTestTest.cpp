/*
 * Runs the built program with --selftest in a temporary home and compares its printed lines and
 * exit status with fixed lists. Further tests compare the home folder before and after, run a copy
 * that lacks its launcher program, and interrupt runs with signals to see that the sandbox goes
 * away. The last group calls the launcher checks directly, on a launcher written in this process
 * and then damaged. The list of passing lines is shared by both kinds of test, by content and by
 * position.
 */
#include "selftest/SelfTest.h"
#include "icns/IcnsFile.h"
#include "launchers/Launchers.h"
#include "model/GroupNames.h"
#include "model/Paths.h"
#include "platform/AppBundle.h"
#include "platform/Plist.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so that the started program inherits the HOME and TMPDIR set by the
// tests.
extern char** environ;

namespace {

const QString kProgram = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella");

// The order counts: full runs are compared line by line, and LauncherChecks takes entries 4 to 10
// by index. A line added before or among those shifts that slice.
const QStringList kPassingRun{
    QStringLiteral("PASS empty name refused"),
    QStringLiteral("PASS the + button's name refused"),
    QStringLiteral("PASS name cleaned (Video - Tools)"),
    QStringLiteral("PASS duplicate app dropped"),
    QStringLiteral("PASS launcher binary copied"),
    QStringLiteral("PASS launcher knows its group"),
    QStringLiteral("PASS launcher bundle id"),
    QStringLiteral("PASS launcher accepts Dock drops (rank Alternate)"),
    QStringLiteral("PASS icon written"),
    QStringLiteral("PASS icon has 7 sizes"),
    QStringLiteral("PASS launcher signature verifies"),
    QStringLiteral("PASS duplicate name refused"),
    QStringLiteral("PASS rename moves the launcher"),
    QStringLiteral("PASS renamed launcher verifies"),
    QStringLiteral("PASS case-only rename works"),
    QStringLiteral("PASS reorder"),
    QStringLiteral("PASS remove app"),
    QStringLiteral("PASS name mark renames launchers"),
    QStringLiteral("PASS saved and reloaded"),
    QStringLiteral("PASS + button launcher verifies"),
    QStringLiteral("PASS delete"),
};

struct Outcome {
    QStringList lines;
    int status;
};

Outcome selfTest(const QString& program = kProgram) {
    QProcess process;
    process.start(program, {QStringLiteral("--selftest")});
    // Allows two minutes; the value is in milliseconds.
    EXPECT_TRUE(process.waitForFinished(120000));
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.endsWith(QLatin1Char('\n')));
    // Drops the final newline before splitting, so "A\nB\n" gives two lines and not a third, empty
    // one.
    out.chop(1);
    return {out.split(QLatin1Char('\n')), process.exitCode()};
}

// Every file below a folder with its bytes, for before-and-after comparisons.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // Sorted by path, so two snapshots compare equal whatever order the folders are read in.
    // Folders without files leave no trace in it.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The trash and the cache may change during a run without counting as a change to the
        // user's files.
        if (!path.contains(QLatin1String("/.local/share/Trash/")) &&
            !path.contains(QLatin1String("/.cache/")))
            files[path] = readAll(path);
    }
    return files;
}

class SelfTestRun : public ::testing::Test {
  protected:
    // Sandboxes go to a temporary folder of this test's own, so they can be counted.
    void SetUp() override {
        QDir().mkpath(home.file(QStringLiteral("tmp")));
        // The started program inherits this variable and so puts its sandboxes where the tests can
        // look for them.
        qputenv("TMPDIR", QFile::encodeName(home.file(QStringLiteral("tmp"))));
    }
    void TearDown() override { qunsetenv("TMPDIR"); }
    TempHome home;
};

// Fills the home with a Dock, a name prefix, a saved group and a launcher of the user's own, then
// expects the usual lines all the same. The prefix and the group must neither influence the run
// nor be changed by it.
TEST_F(SelfTestRun, PassesTwiceAndLeavesTheUsersFilesAlone) {
    writeAll(home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist")),
             readAll(QStringLiteral(CORVELLA_TEST_DATA "/realworld/dock-export-2.plist")));
    Plist defaults = Plist::dictionary();
    PlistNode::setMember(defaults.get(), "namePrefix", Plist::string(QStringLiteral("\u2605 ")));
    writeAll(home.file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist")),
             defaults.toBinary());
    writeAll(home.file(QStringLiteral("Library/Application Support/Corvella/groups.json")),
             R"([{"apps":[],"id":"1a2b3c4d","name":"Mine"}])");
    writeAll(
        home.file(QStringLiteral("Applications/Corvella/Groups/\u2605 Mine.app/Contents/PkgInfo")),
        "APPL????");
    // Taken after all the sample files are written and before the first run, so any later
    // difference comes from the program.
    const auto before = snapshot(home.path());

    QStringList expected = kPassingRun;
    expected << QStringLiteral("PASS From Dock lists 16 Dock apps, none of Corvella's own")
             << QStringLiteral("PASS Dock left alone during tests")
             << QStringLiteral("All self-tests passed");
    const Outcome first = selfTest();
    EXPECT_EQ(first.lines, expected);
    EXPECT_EQ(first.status, 0);
    // A second run with the same result shows that the first left nothing behind that gets in the
    // way.
    const Outcome second = selfTest();
    EXPECT_EQ(second.lines, expected);
    EXPECT_EQ(second.status, 0);

    EXPECT_TRUE(QDir(home.file(QStringLiteral("tmp"))).isEmpty()) << "every sandbox is removed";
    // Removed after the check above, so a leftover sandbox is reported once and does not also
    // upset the comparison of the home folder.
    QDir(home.file(QStringLiteral("tmp"))).removeRecursively();
    EXPECT_EQ(snapshot(home.path()), before);
}

TEST_F(SelfTestRun, EmptyDockPassesWithZeroApps) {
    const Outcome run = selfTest();
    // Stops the test before a short output would turn the index below into a negative number. The
    // Dock count is third from the end, before the "left alone" line and the summary.
    ASSERT_GE(run.lines.size(), 3);
    EXPECT_EQ(run.lines[run.lines.size() - 3],
              QStringLiteral("PASS From Dock lists 0 Dock apps, none of Corvella's own"));
}

TEST_F(SelfTestRun, FailingCreateSkipsTheStoreStepsAndFails) {
    // A copy of the program without the launcher program it copies into every launcher.
    const QString copy = home.file(QStringLiteral("Copy.app/Contents/MacOS/Corvella"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // Copies the one executable, not the bundle around it. Creating the first launcher then fails,
    // and a single FAIL line stands in for all the steps that build on it, while the Dock checks
    // still run and the exit status is 1.
    QFile::copy(kProgram, copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    const Outcome run = selfTest(copy);
    EXPECT_EQ(
        run.lines,
        QStringList(
            {QStringLiteral("PASS empty name refused"),
             QStringLiteral("PASS the + button's name refused"),
             QStringLiteral(
                 "FAIL unexpected error: Corvella's launcher is missing. Download Corvella again."),
             QStringLiteral("PASS From Dock lists 0 Dock apps, none of Corvella's own"),
             QStringLiteral("PASS Dock left alone during tests"),
             QStringLiteral("Some self-tests failed")}));
    EXPECT_EQ(run.status, 1);
}

// ---- Runs interrupted by a signal ----

struct Interruption {
    const char* name;
    int signal;
    friend void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }
};

class SelfTestInterrupted : public SelfTestRun, public ::testing::WithParamInterface<Interruption> {
  protected:
    // Looks for hidden and special entries as well, so a sandbox cannot be overlooked because of
    // its kind.
    QStringList sandboxes() const {
        return QDir(home.file(QStringLiteral("tmp")))
            .entryList({QStringLiteral("corvella-test-*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Starts the program with the three signals at their default action, as an interactive
    // shell starts it (a shell running the tests in the background hands SIGINT on ignored).
    pid_t start() {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, signal);
        // Resets these signals in the child, because an ignored signal stays ignored across exec
        // and the program would then outlive it.
        posix_spawnattr_setsigdefault(&attributes, &signals);
        sigemptyset(&signals);
        // The set was emptied again, so the child starts with no signal blocked.
        posix_spawnattr_setsigmask(&attributes, &signals);
        // Without these flags posix_spawn would disregard both sets.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

        // Named variables, because argv needs writable pointers that stay valid until the call is
        // done.
        QByteArray program = QFile::encodeName(kProgram);
        QByteArray flag("--selftest");
        char* argv[] = {program.data(), flag.data(), nullptr};
        pid_t pid = -1;
        const int started =
            posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(started, 0);
        // The -1 must never reach kill(), where it means every process one may signal; the test
        // therefore asserts a positive id first.
        return started == 0 ? pid : -1;
    }
};

TEST_P(SelfTestInterrupted, RemovesTheSandboxAndEndsByTheSignal) {
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    int status = 0;
    // Polls every millisecond to catch the run while its sandbox exists. Checking for the child's
    // end as well keeps the loop from running forever when the program finishes early.
    while (sandboxes().isEmpty()) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the run ended before its sandbox was seen";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(pid, GetParam().signal), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The process must die by the signal itself, not exit with a status of its own, so that
    // whoever started it can tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // WTERMSIG has a meaning just for a process ended by a signal. Otherwise 0 is compared, which
    // equals none of the three.
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, GetParam().signal);
    // The child has been waited for, so no cleanup can still be under way.
    EXPECT_TRUE(sandboxes().isEmpty()) << sandboxes().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, SelfTestInterrupted,
                         ::testing::Values(Interruption{"Interrupt", SIGINT},
                                           Interruption{"Terminate", SIGTERM},
                                           Interruption{"HangUp", SIGHUP}),
                         [](const auto& test) { return std::string(test.param.name); });

// The launcher checks on bundles broken on purpose.
class LauncherChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        // The main executable and the root folder are set before the launcher is written, so that
        // it lands in the temporary home and not among real apps.
        AppBundle::setMainExecutable(kProgram);
        Paths::setRootOverride(home.file(QStringLiteral("Apps")));
        group = {QStringLiteral("1a2b3c4d"),
                 QStringLiteral("Work"),
                 {QStringLiteral("/Applications/Mail.app")}};
        Launchers::write(group);
        bundle = GroupNames::launcherPath(group.name);
        // Reads the plist without a check, so it relies on the launcher having been written. Tests
        // change this parsed copy and must write it back for the change to reach the bundle.
        info = *Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    }
    void TearDown() override { Paths::setRootOverride(std::nullopt); }

    QStringList check() {
        // The printed form is thrown away; the tests look at the lines the report has collected.
        std::FILE* sink = std::fopen("/dev/null", "w");
        SelfTest::Report report(sink);
        SelfTest::checkLauncherBundle(report, bundle, group);
        std::fclose(sink);
        return report.lines();
    }

    TempHome home;
    AppGroup group;
    QString bundle;
    Plist info;
};

TEST_F(LauncherChecks, FreshLauncherPassesEveryCheck) {
    // Seven entries from index 4: from "launcher binary copied" to "launcher signature verifies".
    EXPECT_EQ(check(), kPassingRun.mid(4, 7));
}

TEST_F(LauncherChecks, MissingIconKeyFailsAndPrintsNoSizeLine) {
    // Removing the key breaks two things at once: the icon can no longer be found through the
    // plist, and the rewritten plist no longer matches the signature.
    plist_dict_remove_item(info.get(), "CFBundleIconFile");
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"), info.toXml());
    const QStringList lines = check();
    EXPECT_TRUE(lines.contains(QStringLiteral("FAIL icon written")));
    EXPECT_TRUE(lines.filter(QStringLiteral("icon has")).isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("FAIL launcher signature verifies")))
        << "the bundle changed after signing";
}

TEST_F(LauncherChecks, IconOfFourImagesFailsAndNamesFour) {
    // The plist gives the icon's name without its extension, so that is added here.
    const QString icon = bundle + QStringLiteral("/Contents/Resources/") +
                         *PlistNode::string(PlistNode::member(info.get(), "CFBundleIconFile")) +
                         QStringLiteral(".icns");
    QList<QImage> images;
    // Four sizes instead of the seven of a fresh launcher. The file is still there, so "icon
    // written" passes, and the failing line names the number found, 4.
    for (int px : {16, 32, 64, 128}) {
        QImage image(px, px, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::red);
        images.append(image);
    }
    writeAll(icon, IcnsFile::encode(images));
    const QStringList lines = check();
    EXPECT_TRUE(lines.contains(QStringLiteral("PASS icon written")));
    EXPECT_TRUE(lines.contains(QStringLiteral("FAIL icon has 4 sizes")));
}

} // namespace

// Restarting the Dock: only this session's Dock, through its supervisor, a burst of requests
// folded into few restarts, and never a signal to a process a left-over record names.
#include "dock/MacDock.h"
#include "dock/NullDock.h"
#include "platform/AppBundle.h"
#include "platform/DockProcess.h"
#include "store/Store.h"
#include "support/StandInDock.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

const QString kCorvella = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella");

// Runs the event loop until `ready` holds or 10 seconds have passed; whether it held.
template <typename Ready> bool spinUntil(Ready ready) {
    for (QDeadlineTimer deadline(10000); !ready() && !deadline.hasExpired();)
        spin(20);
    return ready();
}

class DockRestartTest : public ::testing::Test {
  protected:
    TempHome home;
    MacDock macDock;
};

TEST_F(DockRestartTest, BurstOfRequestsEndsTheDockOnceAfterTheLast) {
    StandInDock dock(home);
    ASSERT_TRUE(dock.running());
    macDock.showChanges();
    spin(100);
    macDock.showChanges();
    spin(100);
    macDock.showChanges();
    spin(150);
    EXPECT_TRUE(dock.running()) << "the restart waits for 0.3 s after the last request";
    EXPECT_TRUE(dock.ends());

    // Restarts come at least 2 seconds apart: a second one would show by then.
    spin(2500);
    EXPECT_EQ(dock.docks().size(), 2) << "three requests restart the Dock only once";
    EXPECT_TRUE(StandInDock::alive(dock.docks().last()));
}

TEST_F(DockRestartTest, RestartNowEndsTheDockAndTheSupervisorStartsItAgain) {
    StandInDock dock(home);
    macDock.showChangesNow();
    EXPECT_TRUE(dock.ends());
    EXPECT_TRUE(spinUntil([&] { return dock.docks().size() == 2; }));
    EXPECT_TRUE(StandInDock::alive(dock.docks().last()));
    EXPECT_TRUE(dock.supervising());
}

// The self-test's and the pictures' store: its groups reach no dock, and no dock restarts.
TEST_F(DockRestartTest, AStoreWithoutADockNeitherWritesNorEndsTheDock) {
    StandInDock dock(home);
    const QString dockFile = home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist"));
    const QByteArray before = readAll(dockFile);
    AppBundle::setMainExecutable(kCorvella);
    Store store;
    store.useDock(std::make_unique<NullDock>());
    const AppGroup group = store.create(QStringLiteral("Work"), {});
    store.putNewGroupInDock();
    store.showDockChangesNow();
    store.deleteGroup(group.id);
    spin(1000);
    EXPECT_EQ(readAll(dockFile), before);
    EXPECT_TRUE(dock.running());
    EXPECT_EQ(dock.docks().size(), 1);
}

// Two sessions of the same user, each with its own runtime folder: a restart asked for in one
// leaves the other's Dock alone.
TEST_F(DockRestartTest, RestartEndsOnlyThisSessionsDock) {
    StandInDock ours(home);
    StandInDock other(home, home.file(QStringLiteral("other-session")));
    ASSERT_TRUE(other.running());
    macDock.showChangesNow();
    EXPECT_TRUE(ours.ends());
    EXPECT_TRUE(spinUntil([&] { return ours.docks().size() == 2; }));
    spin(700);
    EXPECT_TRUE(other.running());
    EXPECT_EQ(other.docks().size(), 1);
    EXPECT_TRUE(other.supervising());
}

// A record left behind by a supervisor that has gone names a process id that may belong to
// anything by now. The record is written where this session's supervisor keeps it.
struct LeftOverRecord {
    const char* name;
    const char* program; // the name the process it points at runs under
};

class LeftOverRecordTest : public DockRestartTest,
                           public ::testing::WithParamInterface<LeftOverRecord> {};

TEST_P(LeftOverRecordTest, TheProcessItNamesIsNeverSignalled) {
    const QString program = home.file(QStringLiteral("bin/") + QLatin1String(GetParam().program));
    QDir().mkpath(home.file(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess unrelated;
    unrelated.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(unrelated.waitForStarted(5000));
    const std::optional<QString> record = DockProcess::supervisorRecord();
    ASSERT_TRUE(record);
    writeAll(*record, QByteArray::number(unrelated.processId()) + '\n');
    ASSERT_TRUE(QFile::setPermissions(*record, QFile::ReadOwner | QFile::WriteOwner));

    macDock.showChangesNow();
    macDock.showChanges();
    spin(1000);
    EXPECT_EQ(unrelated.state(), QProcess::Running);
    EXPECT_EQ(readAll(*record), QByteArray::number(unrelated.processId()) + '\n');
    unrelated.kill();
    unrelated.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Records, LeftOverRecordTest,
                         ::testing::Values(LeftOverRecord{"NamingAProcessCalledDock", "Dock"},
                                           LeftOverRecord{"NamingAProcessCalledDockSupervisor",
                                                          "dock-supervisor"},
                                           LeftOverRecord{"NamingAnUnrelatedSleep", "sleep"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A record that is a link, here to another session's record, is not followed.
TEST_F(DockRestartTest, ALinkInPlaceOfTheRecordIsNotFollowed) {
    StandInDock other(home, home.file(QStringLiteral("other-session")));
    ASSERT_TRUE(other.running());
    const QString otherRecord = home.file(QStringLiteral("other-session/corvella/")) +
                                QFileInfo(*DockProcess::supervisorRecord()).fileName();
    ASSERT_TRUE(QFile::exists(otherRecord));
    const std::optional<QString> record = DockProcess::supervisorRecord();
    ASSERT_TRUE(record);
    QFile::remove(*record);
    ASSERT_TRUE(QFile::link(otherRecord, *record));

    macDock.showChangesNow();
    spin(1000);
    EXPECT_TRUE(other.running());
    EXPECT_EQ(other.docks().size(), 1);
}

// Where the supervisor of a session keeps its record: the runtime folder when nobody else can
// enter it, else the user's cache folder; one record per display.
struct RecordPlace {
    const char* name;
    const char* runtime;  // XDG_RUNTIME_DIR below the home ("" unset)
    int runtimeMode;      // made with these permissions (0: not made)
    bool runtimeIsLink;   // a link to a private folder instead
    const char* display;  // DISPLAY ("" unset)
    const char* expected; // the record below the home
};

class RecordPlaceTest : public ::testing::TestWithParam<RecordPlace> {
  protected:
    void TearDown() override {
        if (display)
            qputenv("DISPLAY", *display);
        else
            qunsetenv("DISPLAY");
    }
    TempHome home;
    const std::optional<QByteArray> display =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
};

TEST_P(RecordPlaceTest, IsPrivateToTheUserAndNamedAfterTheDisplay) {
    const RecordPlace& place = GetParam();
    const QString runtime = home.file(QLatin1String(place.runtime));
    if (place.runtimeIsLink) {
        QDir().mkpath(home.file(QStringLiteral("real-runtime")));
        QFile::setPermissions(home.file(QStringLiteral("real-runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::link(home.file(QStringLiteral("real-runtime")), runtime));
    } else if (place.runtimeMode) {
        QDir().mkpath(runtime);
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), mode_t(place.runtimeMode)), 0);
    }
    if (*place.runtime)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (*place.display)
        qputenv("DISPLAY", place.display);
    else
        qunsetenv("DISPLAY");

    EXPECT_EQ(DockProcess::supervisorRecord(), home.file(QLatin1String(place.expected)));
    struct stat folder {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(home.file(QLatin1String(place.expected))).path())
                          .constData(),
                      &folder),
              0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    Places, RecordPlaceTest,
    ::testing::Values(RecordPlace{"PrivateRuntimeFolder", "run", 0700, false, ":7",
                                  "run/corvella/dock-supervisor-:7.pid"},
                      RecordPlace{"NoDisplay", "run", 0700, false, "",
                                  "run/corvella/dock-supervisor.pid"},
                      RecordPlace{"DisplayWithOddCharacters", "run", 0700, false, "host/x:1 .0",
                                  "run/corvella/dock-supervisor-host_x:1_.0.pid"},
                      RecordPlace{"NoRuntimeFolder", "", 0, false, ":7",
                                  ".cache/corvella-run/dock-supervisor-:7.pid"},
                      RecordPlace{"RuntimeFolderOpenToOthers", "run", 0755, false, ":7",
                                  ".cache/corvella-run/dock-supervisor-:7.pid"},
                      RecordPlace{"RuntimeFolderMissing", "run", 0, false, ":7",
                                  ".cache/corvella-run/dock-supervisor-:7.pid"},
                      RecordPlace{"RuntimeFolderIsALinkToAPrivateFolder", "run", 0, true, ":7",
                                  "run/corvella/dock-supervisor-:7.pid"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Each command-line change is a process of its own that asks for a restart at once; the
// supervisor folds them, restarts the Dock no more often than every 2 seconds, and keeps it.
TEST_F(DockRestartTest, BurstOfCommandLineRenamesRestartsTheDockAFewTimesAndKeepsIt) {
    StandInDock dock(home);
    const auto corvella = [](const QStringList& arguments) {
        QProcess process;
        process.start(kCorvella, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    ASSERT_TRUE(corvella({QStringLiteral("--create"), QStringLiteral("Burst 0")})
                    .startsWith(QStringLiteral("Created Burst 0 with 0 apps: ")));
    ASSERT_TRUE(spinUntil([&] { return dock.docks().size() == 2; }));

    QElapsedTimer burst;
    burst.start();
    for (int step = 1; step <= 12; ++step) {
        ASSERT_EQ(corvella({QStringLiteral("--rename"), QStringLiteral("Burst %1").arg(step - 1),
                            QStringLiteral("Burst %1").arg(step)}),
                  QStringLiteral("Renamed to Burst %1\n").arg(step));
    }
    const qint64 span = burst.elapsed();
    // The tile's location, as the preferences keep it.
    const QByteArray lastTile = "/Applications/Corvella/Groups/Burst%2012.app/";

    // The last Dock reads the last name; nothing restarts it after that.
    EXPECT_TRUE(
        spinUntil([&] { return dock.preferencesSeenBy(dock.docks().last()).contains(lastTile); }));
    spin(2500);
    const QList<qint64> docks = dock.docks();
    EXPECT_TRUE(dock.preferencesSeenBy(docks.last()).contains(lastTile));
    EXPECT_TRUE(StandInDock::alive(docks.last()));
    EXPECT_TRUE(dock.supervising());
    // Restarts at least 2 seconds apart, the first after the first request and the last at
    // most 2 seconds after the last one.
    const qsizetype restarts = docks.size() - 2;
    EXPECT_GE(restarts, 1);
    EXPECT_LE(restarts, 1 + (span + 2000) / 2000) << "the renames took " << span << " ms";
}

} // namespace

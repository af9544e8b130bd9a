// The built main program as the only menu-bar instance of its user: later starts hand their
// URLs or a reopen to it and exit, in a temporary home.
#include "platform/InstanceChannel.h"
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

const QString kProgram = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella");

// Case tables print as their names in test logs.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Whether something listens on the instance socket; the empty connection is closed unread.
bool listening() {
    const std::optional<QString> path = InstanceChannel::socketPath();
    if (!path)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, QFile::encodeName(*path).constData());
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

class InstanceProgram : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // `platform` is the Qt platform the program gets; one that does not exist ends any start
    // that creates an application object.
    QProcess* start(const QStringList& args,
                    const QString& platform = QStringLiteral("offscreen")) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess* process = processes.back().get();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home.path());
        process->start(kProgram, args);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Starts the menu-bar program and returns once it listens.
    QProcess* startInstance(const QStringList& args = {}) {
        markFirstRunDone(home);
        QProcess* instance = start(args);
        QDeadlineTimer deadline(20000);
        while (!listening() && !deadline.hasExpired() && instance->state() == QProcess::Running)
            QThread::msleep(20);
        EXPECT_TRUE(listening()) << "the program does not listen";
        return instance;
    }

    // Runs a later start to its end; its exit status, or -1 when it did not end by itself.
    int runToEnd(const QStringList& args, const QString& platform = QStringLiteral("offscreen")) {
        return endOf(start(args, platform));
    }

    static int endOf(QProcess* process) {
        if (!process->waitForFinished(20000))
            return -1;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    TempHome home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

struct LaterStart {
    const char* name;
    QStringList args;
};

class LaterStarts : public InstanceProgram, public ::testing::WithParamInterface<LaterStart> {};

TEST_P(LaterStarts, HandOverAndExitWhileTheInstanceRuns) {
    QProcess* instance = startInstance();
    // The instance registered itself as the scheme's handler on its start; a later start that
    // got as far as setting itself up would do the same again.
    const QString entry =
        home.file(QStringLiteral(".local/share/applications/com.qorm.corvella.desktop"));
    for (QDeadlineTimer deadline(5000); !QFileInfo::exists(entry) && !deadline.hasExpired();)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::remove(entry));

    // No platform to show anything on: only a start that hands over before it makes its
    // application object gets through.
    EXPECT_EQ(runToEnd(GetParam().args, QStringLiteral("no-such-platform")), 0);
    EXPECT_EQ(instance->state(), QProcess::Running);
    EXPECT_TRUE(listening());
    EXPECT_FALSE(QFileInfo::exists(entry));
}

INSTANTIATE_TEST_SUITE_P(
    InstanceProgram, LaterStarts,
    ::testing::Values(LaterStart{"ShowUrl",
                                 {QStringLiteral("corvella://show?x=1&y=2&group=abcd1234")}},
                      LaterStart{"TwoUrls",
                                 {QStringLiteral("corvella://show?x=1&y=2&group=abcd1234"),
                                  QStringLiteral("corvella://new?x=3&y=4")}},
                      LaterStart{"OddUrlTheRouterJudges", {QStringLiteral("corvella:whatever")}},
                      LaterStart{"NoArguments", {}},
                      LaterStart{"UnknownArgument", {QStringLiteral("--frobnicate")}},
                      // A snapshot needs a file name; without one this is a start like any.
                      LaterStart{"SnapshotWithoutFileName",
                                 {QStringLiteral("--mode"), QStringLiteral("dock"),
                                  QStringLiteral("--snapshot")}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(InstanceProgram, FirstStartWithUrlBecomesTheInstance) {
    QProcess* instance = startInstance({QStringLiteral("corvella://show?x=1&y=2&group=abcd1234")});
    EXPECT_EQ(instance->state(), QProcess::Running);
    EXPECT_EQ(runToEnd({}), 0);
    EXPECT_EQ(instance->state(), QProcess::Running);
}

// A URL the instance refuses is not taken, and the later start fails without setting anything
// up (no platform to show anything on, as above).
TEST_F(InstanceProgram, RefusedUrlStartsNoSecondInstance) {
    QProcess* instance = startInstance();
    const QString overlong =
        QStringLiteral("corvella://show?x=") + QString(70000, QLatin1Char('1'));
    QProcess* later = start({overlong}, QStringLiteral("no-such-platform"));
    EXPECT_EQ(endOf(later), 1);
    EXPECT_EQ(later->readAllStandardError().toStdString(),
              "Corvella is already running and didn't take this request.\n");
    EXPECT_EQ(instance->state(), QProcess::Running);
}

TEST_F(InstanceProgram, KilledInstanceIsReplaced) {
    QProcess* first = startInstance();
    first->kill();
    ASSERT_TRUE(first->waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(*InstanceChannel::socketPath()));
    EXPECT_FALSE(listening());

    QProcess* second = startInstance();
    EXPECT_EQ(runToEnd({QStringLiteral("corvella://show?x=1&y=2&group=abcd1234")}), 0);
    EXPECT_EQ(second->state(), QProcess::Running);
}

// ---- Without the usual socket folders ----

constexpr uid_t kNobody = 65534;

// Another user made the temporary fallback folder first, and XDG_RUNTIME_DIR cannot be used.
class TakenFallback : public InstanceProgram {
  protected:
    void SetUp() override {
        savedTmp =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        qputenv("TMPDIR", QFile::encodeName(home.file(QStringLiteral("tmp"))));
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        InstanceProgram::TearDown();
        if (savedTmp)
            qputenv("TMPDIR", *savedTmp);
        else
            qunsetenv("TMPDIR");
    }

    QString fallback() const {
        return home.file(QStringLiteral("tmp/corvella-%1").arg(::geteuid()));
    }

    // Starts the menu-bar program and returns once it has set itself up (it registers itself as
    // the scheme's handler after it has become the instance).
    QProcess* startAlone() {
        markFirstRunDone(home);
        QProcess* instance = start({});
        const QString entry =
            home.file(QStringLiteral(".local/share/applications/com.qorm.corvella.desktop"));
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(entry) && !deadline.hasExpired() &&
               instance->state() == QProcess::Running)
            QThread::msleep(20);
        EXPECT_TRUE(QFileInfo::exists(entry)) << "the program did not set itself up";
        return instance;
    }

    std::optional<QByteArray> savedTmp;
};

struct TakenCase {
    const char* name;
    bool byAnotherUser; // else made by this user, open to all
    bool deepHome;      // no socket fits below the home either
    int laterStatus;
    std::string laterError;
};

class TakenFallbacks : public TakenFallback, public ::testing::WithParamInterface<TakenCase> {};

// Three Dock clicks that fall back to starting the program: one instance stays, and each later
// start ends, having handed its URL over or said why it could not.
TEST_P(TakenFallbacks, LeaveOneInstance) {
    if (GetParam().byAnotherUser && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder of another user";
    ASSERT_TRUE(QDir().mkpath(fallback()));
    if (GetParam().byAnotherUser) {
        ASSERT_EQ(::chown(QFile::encodeName(fallback()).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(fallback()).constData(), 0700), 0);
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(fallback()).constData(), 0777), 0);
    }
    if (GetParam().deepHome) {
        const QString deep = home.file(QString(100, QLatin1Char('h')));
        ASSERT_TRUE(QDir().mkpath(deep));
        // The XDG folders stay where they are; the program's defaults follow the home.
        markFirstRunDone(home);
        const QString defaults = QStringLiteral("/Library/Preferences/com.qorm.corvella.plist");
        writeAll(deep + defaults, readAll(home.path() + defaults));
        qputenv("HOME", QFile::encodeName(deep));
    }
    QProcess* instance = startAlone();
    for (int click = 0; click < 3; ++click) {
        QProcess* later = start({QStringLiteral("corvella://show?x=1&y=2&group=abcd1234")});
        EXPECT_EQ(endOf(later), GetParam().laterStatus) << "start " << click + 2;
        EXPECT_EQ(later->readAllStandardError().toStdString(), GetParam().laterError);
    }
    EXPECT_EQ(instance->state(), QProcess::Running);
    const auto running = std::count_if(processes.begin(), processes.end(), [](const auto& process) {
        return process->state() != QProcess::NotRunning;
    });
    EXPECT_EQ(running, 1);
    // Nothing of ours was put into the other user's folder.
    EXPECT_EQ(QDir(fallback()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    InstanceProgram, TakenFallbacks,
    ::testing::Values(TakenCase{"ByAnotherUser", true, false, 0, ""},
                      TakenCase{"OpenToAll", false, false, 0, ""},
                      TakenCase{"ByAnotherUserAndNoRoomAtHome", true, true, 1,
                                "Corvella is already running but can't be reached.\n"},
                      TakenCase{"OpenToAllAndNoRoomAtHome", false, true, 1,
                                "Corvella is already running but can't be reached.\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(InstanceProgram, CommandLineModesRunBesideTheInstance) {
    QProcess* instance = startInstance();
    const QString icon = home.file(QStringLiteral("AppIcon.icns"));
    EXPECT_EQ(runToEnd({QStringLiteral("--make-app-icon"), icon}), 0);
    EXPECT_TRUE(readAll(icon).startsWith("icns"));
    EXPECT_EQ(instance->state(), QProcess::Running);
}

} // namespace

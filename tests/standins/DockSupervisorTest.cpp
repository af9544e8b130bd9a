// The Dock's supervisor: it starts the Dock again after the Dock ends, ends it with itself, and
// waits longer each time a Dock ends soon after its start, without ever giving up.
#include "DockSession.h"
#include "platform/DockProcess.h"
#include "support/StandInDock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <utility>

namespace {

using namespace DockSession;

// The supervisor's child processes, from /proc.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QByteArray list = readAll(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).trimmed();
    for (const QByteArray& child : list.split(' ')) {
        if (!child.isEmpty())
            children.append(child.toLongLong());
    }
    return children;
}

QString commandOf(qint64 pid) {
    return QString::fromUtf8(readAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

class DockSupervisor : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<XvfbServer>();
        if (!server->running())
            GTEST_SKIP() << "Xvfb is not available";
        view = std::make_unique<XServerView>(server->display());
        ASSERT_TRUE(view->connected());
        writeAll(prefsFile(home),
                 prefs(fileTile(QStringLiteral("file:///nowhere/A.app/"), QStringLiteral("A"))));
    }

    void TearDown() override {
        if (supervisor.state() != QProcess::NotRunning) {
            supervisor.kill();
            supervisor.waitForFinished(5000);
        }
    }

    // The Dock the supervisor runs, once its window is up; other than `ended`, a Dock that was
    // told to end and may not have gone yet.
    qint64 runningDock(qint64 ended = 0) {
        qint64 dock = 0;
        EXPECT_TRUE(waitFor([&] {
            const QList<qint64> children = childrenOf(supervisor.processId());
            dock = children.size() == 1 && children.first() != ended ? children.first() : 0;
            return dock && view->windowOf(dock).has_value();
        }));
        return dock;
    }

    TempHome home;
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<XServerView> view;
    QProcess supervisor;
};

TEST_F(DockSupervisor, StartsTheDockAgainWhenItEnds) {
    supervisor.setProcessEnvironment(environment(home, server->display()));
    supervisor.start(kSupervisor, {});
    ASSERT_TRUE(supervisor.waitForStarted(5000));
    EXPECT_EQ(commandOf(supervisor.processId()), QStringLiteral("dock-supervisor"));
    const qint64 first = runningDock();
    ASSERT_NE(first, 0);
    EXPECT_EQ(commandOf(first), QStringLiteral("Dock"));

    // What "killall Dock" sends, to this Dock only so Docks of other tests stay up.
    ASSERT_TRUE(terminate(first));
    const qint64 second = runningDock(first);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(commandOf(second), QStringLiteral("Dock"));

    ASSERT_TRUE(terminate(supervisor));
    ASSERT_TRUE(supervisor.waitForFinished(10000));
    EXPECT_EQ(supervisor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(supervisor.exitCode(), 0);
    // Its Dock ended first (and was reaped: no such process is left).
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(second)));
    EXPECT_FALSE(view->hasProperty(view->root(), "_NET_WORKAREA"));
}

// What the supervisor says after the Dock ended that many times in a row soon after its start.
QString pauseLine(int endsInARow, const char* pause) {
    return QStringLiteral("dock-supervisor: the Dock ended within 5 s of its start (%1 in a row); "
                          "starting it again in %2 s\n")
        .arg(endsInARow)
        .arg(QLatin1String(pause));
}

// What the supervisor said, without what its Docks said, line by line.
QStringList supervisorLines(const QString& err) {
    QStringList said;
    for (const QString& line : err.split(u'\n')) {
        if (line.startsWith(QStringLiteral("dock-supervisor:")))
            said.append(line + QLatin1Char('\n'));
    }
    return said;
}

TEST_F(DockSupervisor, KeepsTryingADockThatCannotStartWithGrowingPauses) {
    supervisor.setProcessEnvironment(environment(home, {}));
    supervisor.start(kSupervisor, {});
    ASSERT_TRUE(supervisor.waitForStarted(5000));
    const QStringList expected = {pauseLine(1, "0.2"), pauseLine(2, "0.4"), pauseLine(3, "0.8"),
                                  pauseLine(4, "1.6"), pauseLine(5, "3.2")};
    QString err;
    EXPECT_TRUE(waitFor([&] {
        supervisor.waitForReadyRead(20);
        err += QString::fromUtf8(supervisor.readAllStandardError());
        return supervisorLines(err).size() >= expected.size();
    }));
    EXPECT_TRUE(err.startsWith(QStringLiteral("Dock: no display (DISPLAY is not set)\n") +
                               expected.first()))
        << err.toStdString();
    EXPECT_EQ(supervisorLines(err).mid(0, expected.size()), expected);
    EXPECT_EQ(supervisor.state(), QProcess::Running) << "it never gives up";

    ASSERT_TRUE(terminate(supervisor));
    ASSERT_TRUE(supervisor.waitForFinished(10000));
    EXPECT_EQ(supervisor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(supervisor.exitCode(), 0);
}

// Docks that end at once, five in a row, as a burst of "killall Dock" ends them: the supervisor
// waits longer each time, and the Dock that comes after them stays.
TEST_F(DockSupervisor, BacksOffFromQuickEndsAndKeepsTheDockOnceTheyStop) {
    supervisor.setProcessEnvironment(environment(home, server->display()));
    supervisor.start(kSupervisor, {});
    ASSERT_TRUE(supervisor.waitForStarted(5000));
    qint64 ended = 0;
    for (int end = 0; end < 5; ++end) {
        qint64 dock = 0;
        ASSERT_TRUE(waitFor([&] {
            const QList<qint64> children = childrenOf(supervisor.processId());
            dock = children.size() == 1 && children.first() != ended ? children.first() : 0;
            return dock != 0;
        })) << "no Dock after "
            << end << " ends";
        ASSERT_TRUE(terminate(dock));
        ended = dock;
    }
    const qint64 last = runningDock(ended);
    ASSERT_NE(last, 0);
    EXPECT_EQ(commandOf(last), QStringLiteral("Dock"));
    EXPECT_EQ(supervisor.state(), QProcess::Running);

    // A Dock that ran for 5 seconds ended normally: the next one starts without a pause, and the
    // count starts again.
    QThread::msleep(5500);
    ASSERT_TRUE(terminate(last));
    const qint64 next = runningDock(last);
    ASSERT_NE(next, 0);
    ASSERT_TRUE(terminate(next));
    const qint64 kept = runningDock(next);
    EXPECT_NE(kept, 0);

    ASSERT_TRUE(terminate(supervisor));
    ASSERT_TRUE(supervisor.waitForFinished(10000));
    EXPECT_EQ(supervisor.exitCode(), 0);
    // Five growing pauses, none after the Dock that ran long, and the first pause again after the
    // one that ended at once.
    EXPECT_EQ(supervisorLines(QString::fromUtf8(supervisor.readAllStandardError())),
              QStringList({pauseLine(1, "0.2"), pauseLine(2, "0.4"), pauseLine(3, "0.8"),
                           pauseLine(4, "1.6"), pauseLine(5, "3.2"), pauseLine(1, "0.2")}));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(kept)));
}

// The owner's, group's and others' permissions (without Qt's own "user" ones).
QFile::Permissions modeOf(const QString& path) {
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// One Dock per session: a second supervisor for the same runtime folder and display leaves the
// first one and its Dock alone, and says who keeps them.
TEST(DockSupervisorRecord, IsPrivateNamesTheSupervisorAndKeepsASecondOneOut) {
    TempHome home;
    StandInDock dock(home);
    ASSERT_TRUE(dock.running());
    const std::optional<QString> record = DockProcess::supervisorRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(QFileInfo(*record).path(), home.file(QStringLiteral(".runtime/corvella")));
    EXPECT_EQ(modeOf(*record), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(modeOf(QFileInfo(*record).path()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray holder = readAll(*record);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const Finished second = run(kSupervisor, {}, env);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.err, QStringLiteral("dock-supervisor: another dock-supervisor (process %1) "
                                         "keeps this session's Dock\n")
                              .arg(QString::fromLatin1(holder.trimmed())));
    EXPECT_EQ(readAll(*record), holder);
    EXPECT_TRUE(dock.running());
    EXPECT_TRUE(dock.supervising());
}

} // namespace

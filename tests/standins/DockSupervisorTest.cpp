// The Dock's supervisor: it starts the Dock again after the Dock ends, ends it with itself, and
// gives up on a Dock that cannot start.
#include "DockSession.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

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

TEST_F(DockSupervisor, GivesUpOnADockThatCannotStart) {
    const Finished done = run(kSupervisor, {}, environment(home, {}));
    EXPECT_EQ(done.code, 1);
    EXPECT_EQ(done.err, QStringLiteral("Dock: no display (DISPLAY is not set)\n").repeated(5) +
                            QStringLiteral("dock-supervisor: the Dock ended within a second 5 "
                                           "times in a row; giving up\n"));
}

} // namespace

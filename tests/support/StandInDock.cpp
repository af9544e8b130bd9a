/*
 * Runs the real supervisor on a shell script named Dock and follows the restarts through files
 * that script leaves in a temporary folder. The constructor builds the folder, starts the
 * supervisor and waits for a first start; docks() and preferencesSeenBy() read the files, while
 * running() and ends() follow the first pid through /proc. The folder must outlast the supervisor,
 * so the destructor waits for the process to finish.
 */
#include "support/StandInDock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

StandInDock::StandInDock(const TempHome& home, const QString& runtimeFolder)
    : folder(home.file(QStringLiteral("dock-session-XXXXXX"))) {
    const QString dir = folder.path();
    EXPECT_TRUE(
        QFile::copy(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Helpers/dock-supervisor"),
                    dir + QStringLiteral("/dock-supervisor")));
    QDir().mkpath(dir + QStringLiteral("/sleeper"));
    EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), dir + QStringLiteral("/sleeper/Dock")));
    const QByteArray quoted = "'" + QFile::encodeName(dir) + "'";
    const QByteArray prefs =
        "'" +
        QFile::encodeName(home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist"))) +
        "'";
    // Order matters: the preferences are copied before the pid goes into starts, so a pid listed
    // there already has its copy if the file existed. exec keeps the pid, so $$ is also the pid of
    // the sleeping process.
    writeAll(dir + QStringLiteral("/Dock"), "#!/bin/sh\ncp " + prefs + " " + quoted +
                                                "/seen-$$ 2>/dev/null\necho $$ >> " + quoted +
                                                "/starts\nexec " + quoted + "/sleeper/Dock 600\n");
    QFile::setPermissions(dir + QStringLiteral("/Dock"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!runtimeFolder.isEmpty()) {
        QDir().mkpath(runtimeFolder);
        QFile::setPermissions(runtimeFolder,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    }
    supervisor.setProcessEnvironment(environment);
    supervisor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    supervisor.start(dir + QStringLiteral("/dock-supervisor"), {});
    EXPECT_TRUE(supervisor.waitForStarted(5000));
    // The supervisor holds its record before it starts the Dock.
    for (QDeadlineTimer deadline(10000); docks().isEmpty() && !deadline.hasExpired();)
        QThread::msleep(20);
    EXPECT_FALSE(docks().isEmpty()) << "the supervisor never started the Dock";
    // Stays 0 when nothing started, which alive() answers with false.
    first = docks().value(0);
}

StandInDock::~StandInDock() {
    // The supervisor ends its Dock before it goes.
    supervisor.terminate();
    if (!supervisor.waitForFinished(10000)) {
        supervisor.kill();
        supervisor.waitForFinished();
    }
}

bool StandInDock::alive(qint64 pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the last ')', as the name in the brackets may hold brackets itself.
    // In "123 (Dock) S" the bracket is at 9 and the state at 11; Z is a process that ended but is
    // not reaped.
    const qsizetype name = stat.lastIndexOf(')');
    return pid > 0 && name > 0 && stat.size() > name + 2 && stat[name + 2] != 'Z';
}

bool StandInDock::running() const {
    return alive(first);
}

bool StandInDock::ends() {
    for (QDeadlineTimer deadline(10000); running() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !running();
}

QList<qint64> StandInDock::docks() const {
    QList<qint64> pids;
    for (const QByteArray& line : readAll(folder.filePath(QStringLiteral("starts"))).split('\n')) {
        if (!line.isEmpty())
            pids.append(line.toLongLong());
    }
    return pids;
}

QByteArray StandInDock::preferencesSeenBy(qint64 dock) const {
    return readAll(folder.filePath(QStringLiteral("seen-%1").arg(dock)));
}

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

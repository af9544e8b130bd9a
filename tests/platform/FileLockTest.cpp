/*
 * Checks that FileLock shuts out other processes and other holders in the same process, and that
 * it lets go when destroyed. A lock is taken by the constructor, which waits if need be, and
 * held() and failure() then tell how that went. The tests therefore keep the lock in an optional
 * or a unique_ptr, to release it at a chosen moment. Whether it is really free is asked of a
 * separate flock process.
 */
#include "platform/FileLock.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class FileLockTest : public ::testing::Test {
  protected:
    // The lock file's folder does not exist yet.
    QString lockPath() const {
        return home.file(QStringLiteral("Support/Corvella/groups.json.lock"));
    }

    // Whether another process (util-linux flock, not waiting) can take the lock now.
    static bool othersCanTake(const QString& path) {
        // flock runs "true" once it has the lock, which gives exit code 0. Code 7 is chosen for a
        // conflict so that it can't be mistaken for flock's own errors, and any other code fails
        // the test.
        QProcess flock;
        flock.start(QStringLiteral("/usr/bin/flock"),
                    {QStringLiteral("--nonblock"), QStringLiteral("--conflict-exit-code"),
                     QStringLiteral("7"), path, QStringLiteral("true")});
        EXPECT_TRUE(flock.waitForFinished(10000));
        EXPECT_TRUE(flock.exitCode() == 0 || flock.exitCode() == 7) << flock.exitCode();
        return flock.exitCode() == 0;
    }

    TempHome home;
};

TEST_F(FileLockTest, MakesItsFolderAndKeepsOtherProcessesOutWhileHeld) {
    // Built in place, so that reset() below is the moment of release.
    std::optional<FileLock> lock(std::in_place, lockPath());
    ASSERT_TRUE(lock->held()) << lock->failure().toStdString();
    EXPECT_TRUE(QFileInfo(lockPath()).isFile());
    EXPECT_FALSE(othersCanTake(lockPath()));
    lock.reset();
    EXPECT_TRUE(othersCanTake(lockPath()));
}

TEST_F(FileLockTest, ASecondHolderWaitsUntilTheFirstLetsGo) {
    auto first = std::make_unique<FileLock>(lockPath());
    ASSERT_TRUE(first->held());
    // Both threads append to the list, so each append is made under this mutex.
    QMutex guard;
    QStringList events;
    const auto record = [&](const QString& event) {
        const QMutexLocker locker(&guard);
        events.append(event);
    };
    std::unique_ptr<QThread> second(QThread::create([&] {
        const FileLock lock(lockPath());
        record(lock.held() ? QStringLiteral("second took it") : QStringLiteral("second failed"));
    }));
    second->start();
    // Long enough for a second holder that did not wait to have gone past the lock.
    QThread::msleep(300);
    // Recorded before the release. The other way round, the second thread could get in between and
    // the order of events would be down to chance.
    record(QStringLiteral("first lets go"));
    first.reset();
    // The list is read below without the mutex, which is sound only once the thread has ended.
    ASSERT_TRUE(second->wait(10000));
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("first lets go"), QStringLiteral("second took it")}));
}

TEST_F(FileLockTest, ProgramsStartedWhileHeldDoNotKeepIt) {
    std::optional<FileLock> lock(std::in_place, lockPath());
    QProcess sleeper;
    // The child is started while the lock is held and outlives the check. A flock lock lasts until
    // every copy of its descriptor is closed, so a descriptor inherited by the child would keep
    // it.
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted(5000));
    lock.reset();
    EXPECT_TRUE(othersCanTake(lockPath())) << "the child still holds the lock";
    sleeper.kill();
    sleeper.waitForFinished(5000);
}

TEST_F(FileLockTest, ALockFileThatCannotBeOpenedIsReportedNotHeld) {
    // A folder stands where the lock file goes.
    ASSERT_TRUE(QDir().mkpath(lockPath()));
    const FileLock lock(lockPath());
    EXPECT_FALSE(lock.held());
    // The message ends with the system's text for the error, here the one for opening a folder to
    // write.
    EXPECT_EQ(lock.failure(),
              QStringLiteral("Couldn't open the lock file “%1”: Is a directory").arg(lockPath()));
}

} // namespace

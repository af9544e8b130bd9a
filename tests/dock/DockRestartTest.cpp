#include "dock/DockPrefs.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A process named "Dock" (a copy of sleep) standing in for the real Dock.
class FakeDock {
  public:
    explicit FakeDock(const TempHome& home) : program(home.file(QStringLiteral("Dock"))) {
        if (!QFile::exists(program))
            QFile::copy(QStringLiteral("/bin/sleep"), program);
        process.start(program, {QStringLiteral("60")});
        process.waitForStarted();
    }
    ~FakeDock() {
        process.kill();
        process.waitForFinished();
    }
    bool running() { return process.state() == QProcess::Running; }

    QString program;
    QProcess process;
};

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class DockRestartTest : public ::testing::Test {
  protected:
    void TearDown() override { DockPrefs::setDisabled(false); }
    TempHome home;
};

TEST_F(DockRestartTest, BurstOfRequestsEndsTheDockOnceAfterTheLast) {
    FakeDock dock(home);
    ASSERT_TRUE(dock.running());
    DockPrefs::restartSoon();
    spin(100);
    DockPrefs::restartSoon();
    spin(100);
    DockPrefs::restartSoon();
    spin(150);
    EXPECT_TRUE(dock.running()) << "the restart waits for 0.3 s after the last request";
    for (int waited = 0; dock.running() && waited < 3000; waited += 50)
        spin(50); // the restart runs from the event loop
    EXPECT_FALSE(dock.running());

    FakeDock second(home);
    spin(700);
    EXPECT_TRUE(second.running()) << "three requests restart the Dock only once";
}

TEST_F(DockRestartTest, RestartNowEndsTheDockAtOnce) {
    FakeDock dock(home);
    DockPrefs::restartNow();
    EXPECT_TRUE(dock.process.waitForFinished(3000));
}

TEST_F(DockRestartTest, DisabledNeverEndsTheDock) {
    FakeDock dock(home);
    DockPrefs::setDisabled(true);
    DockPrefs::restartNow();
    DockPrefs::restartSoon();
    spin(800);
    EXPECT_TRUE(dock.running());
}

} // namespace

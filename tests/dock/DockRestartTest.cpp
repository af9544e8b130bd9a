#include "dock/DockPrefs.h"
#include "support/StandInDock.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class DockRestartTest : public ::testing::Test {
  protected:
    void TearDown() override { DockPrefs::setDisabled(false); }
    TempHome home;
};

TEST_F(DockRestartTest, BurstOfRequestsEndsTheDockOnceAfterTheLast) {
    StandInDock dock(home);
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

    StandInDock second(home);
    spin(700);
    EXPECT_TRUE(second.running()) << "three requests restart the Dock only once";
}

TEST_F(DockRestartTest, RestartNowEndsTheDockAtOnce) {
    StandInDock dock(home);
    DockPrefs::restartNow();
    EXPECT_TRUE(dock.ends());
}

TEST_F(DockRestartTest, DisabledNeverEndsTheDock) {
    StandInDock dock(home);
    DockPrefs::setDisabled(true);
    DockPrefs::restartNow();
    DockPrefs::restartSoon();
    spin(800);
    EXPECT_TRUE(dock.running());
}

} // namespace

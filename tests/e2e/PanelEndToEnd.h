#pragma once

// The fixture of the end-to-end tests: a private X server, a temporary HOME holding the group
// "Work", and the menu-bar program running in it.
#include "XvfbServer.h"
#include "e2e/XWindows.h"
#include "panel/PanelPlacement.h"
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

inline const QString kProgram = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella");
inline constexpr int kWidth = 1440;
inline constexpr int kHeight = 900;

class PanelEndToEnd : public ::testing::Test {
  protected:
    // The X server's root window, and the screens it shows in the program's coordinates (no
    // window manager, so each visible frame is its frame).
    virtual QSize rootSize() const { return {kWidth, kHeight}; }
    virtual QList<Screens::Screen> screens() const {
        const Rect main{0, 0, kWidth, kHeight};
        return {{main, main}};
    }
    // The Dock's settings the placement reads.
    virtual PanelPlacement::DockGeometry dockGeometry() const { return {}; }
    // Runs once the server is up, before the program starts.
    virtual void arrangeScreens() {}
    // Most tests start a program that has had its first run.
    bool firstRunDone = true;

    void SetUp() override {
        server = std::make_unique<XvfbServer>(rootSize().width(), rootSize().height());
        if (!server->running())
            GTEST_SKIP() << "Xvfb is not available";
        // Also keeps the server from resetting (and forgetting its screens) between clients.
        windows = std::make_unique<XWindows>(server->display());
        ASSERT_TRUE(windows->connected());
        const QString runtime = home.file(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : home.environment()) {
            const qsizetype equals = variable.indexOf(QLatin1Char('='));
            environment.insert(variable.left(equals), variable.mid(equals + 1));
        }
        environment.insert(QStringLiteral("DISPLAY"), server->display());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        arrangeScreens();
        appA = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));
        appB = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("B"));
        ASSERT_EQ(run({QStringLiteral("--create"), QStringLiteral("Work"), appA}), 0);
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral("\"id\" : \"([0-9a-f]{8})\""))
                .match(QString::fromUtf8(readAll(groupsFile())));
        ASSERT_TRUE(id.hasMatch());
        groupID = id.captured(1);

        if (firstRunDone)
            markFirstRunDone(home);
        program.setProcessEnvironment(environment);
        program.start(kProgram, {});
        ASSERT_TRUE(program.waitForStarted(5000));
        const QString socket = runtime + QStringLiteral("/corvella/instance.sock");
        for (QDeadlineTimer deadline(10000); !QFileInfo::exists(socket); QThread::msleep(20))
            ASSERT_FALSE(deadline.hasExpired()) << "the menu-bar program never listened";
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    int run(const QStringList& args, const QString& executable = kProgram) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(executable, args);
        if (!process.waitForFinished(20000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Starts openbox in `process` and waits until it manages the screen.
    void startOpenbox(QProcess& process) {
        process.setProcessEnvironment(thirdPartyEnvironment(environment));
        // It says why it ends on its standard output.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/usr/bin/openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(process.waitForStarted(5000));
        for (QDeadlineTimer deadline(10000);
             windows->propertyOfAnyWindow(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty();
             QThread::msleep(20)) {
            ASSERT_TRUE(stillRunning(process))
                << "openbox ended: " << process.readAll().toStdString();
            ASSERT_FALSE(deadline.hasExpired()) << "openbox never took the screen";
        }
    }

    void deliver(const QString& url) { EXPECT_EQ(run({url}), 0) << url.toStdString(); }

    void xdotool(const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(thirdPartyEnvironment(environment));
        process.start(QStringLiteral("/usr/bin/xdotool"), args);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0);
    }

    // Escape, typed once the panel has the keyboard: it takes it when it is mapped, and a key
    // typed before that goes to whichever window had it.
    void pressEscape() {
        ASSERT_TRUE(windows->waitForFocusOf(program.processId()))
            << "the panel never had the keyboard";
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    }

    std::optional<QRect> panel() { return windows->waitForWindowOf(program.processId()); }
    bool panelGone() { return windows->waitUntilNoWindowOf(program.processId()); }
    // The panel's frame once the program has fitted it to the view it shows (a panel shown
    // again is mapped first at the size of the view it showed before).
    std::optional<QRect> settledPanel() {
        QThread::msleep(400);
        const QList<QRect> shown = windows->mappedWindowsOf(program.processId());
        return shown.size() == 1 ? std::optional(shown.first()) : std::nullopt;
    }
    // Still up after giving the program time to react.
    bool panelStays() {
        QThread::msleep(400);
        return windows->mappedWindowsOf(program.processId()).size() == 1;
    }

    // Where the placement puts a panel of that size for that anchor on this server's screens,
    // with the Dock's defaults, in X's coordinates (the primary screen is the first, at the top
    // left).
    QRect expectedFrame(QSize size, Point anchor) const {
        const QList<Screens::Screen> all = screens();
        const Rect frame = PanelPlacement::frame(Size{double(size.width()), double(size.height())},
                                                 anchor, all, 0, dockGeometry());
        const double primaryHeight = all.first().frame.height;
        return QRect(qRound(frame.x), qRound(primaryHeight - frame.y - frame.height), size.width(),
                     size.height());
    }

    QString groupsFile() const {
        return home.file(QStringLiteral("Library/Application Support/Corvella/groups.json"));
    }
    QString showUrl(int x, int y) const {
        return QStringLiteral("corvella://show?x=%1&y=%2&group=%3").arg(x).arg(y).arg(groupID);
    }

    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<XWindows> windows;
    TempHome home;
    QProcessEnvironment environment;
    QProcess program;
    QString appA, appB, groupID;
};

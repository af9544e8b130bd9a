// The panel from the keyboard with the real program under openbox: another program's window has
// the focus, the group's show request opens the panel, two typed letters filter its tiles and
// Return starts the first match; the window the user worked in gets the keyboard back.
#include "e2e/DockEndToEnd.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Builds a two-entry group and an executable that leaves a file when run, then drives the panel
// with synthesised keys. Setup goes from the window manager to the recorder script, its desktop
// entry and the group, all before the base fixture starts the program. Each test first gives
// another window the keyboard and keeps its X id, then delivers the show URL and types once the
// program has the focus. The recorder's file tells whether an entry was launched, and the kept id
// whether the focus returned.
class PanelKeyboard : public PanelEndToEnd {
  protected:
    // Called by the base SetUp once the server and `environment` are ready, but before "Work" is
    // created and the program starts, so the group made here is already on disk at startup.
    void arrangeScreens() override {
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/openbox")) ||
            !QFileInfo::exists(QStringLiteral("/usr/bin/xmessage")))
            GTEST_SKIP() << "openbox or xmessage is not installed";
        startOpenbox(openbox);
        // A fatal assertion inside startOpenbox only returns from that helper, so it has to be
        // checked here to stop the rest.
        if (HasFatalFailure())
            return;
        // The recorder notes its arguments, then moves the note into place so the test never
        // reads half of it.
        record = home.file(QStringLiteral("record"));
        const QString script = home.file(QStringLiteral("bin/record"));
        // Each argument goes on its own line, so the single argument --from-keys leaves exactly
        // "--from-keys\n", which the first test compares.
        writeAll(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) +
                             ".tmp'\nmv '" + QFile::encodeName(record) + ".tmp' '" +
                             QFile::encodeName(record) + "'\n");
        // The entry's Exec line names the script itself, so it needs the execute bit.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entries = home.file(QStringLiteral(".local/share/applications/"));
        // "re" occurs in both names; only the recorder's starts a word, so it ranks first.
        const QString ore = entries + QStringLiteral("corvella-e2e-ore.desktop");
        writeAll(ore, "[Desktop Entry]\nType=Application\nName=Ore Tools\nExec=/bin/true\n");
        const QString recorder = entries + QStringLiteral("corvella-e2e-recorder.desktop");
        writeAll(recorder, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" +
                               QFile::encodeName(script) + "\" --from-keys\nTerminal=false\n");
        QProcess create;
        create.setProcessEnvironment(environment);
        // The recorder is passed last, so starting it with Return shows that ranking, not the
        // order in the group, chose it.
        create.start(kProgram, {QStringLiteral("--create"), QStringLiteral("Keys"), ore, recorder});
        ASSERT_TRUE(create.waitForFinished(20000));
        ASSERT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();
        for (const QJsonValue group : QJsonDocument::fromJson(readAll(groupsFile())).array())
            if (group[QStringLiteral("name")].toString() == QLatin1String("Keys"))
                keysID = group[QStringLiteral("id")].toString();
        ASSERT_FALSE(keysID.isEmpty());
    }

    // The program goes first, then the other window, and openbox last, so the clients never
    // outlive their window manager. Processes a skipped test never started are passed over.
    void TearDown() override {
        PanelEndToEnd::TearDown();
        for (QProcess* process : {&other, &openbox}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
            }
        }
    }

    // Unlike xdotool(), this hands back what the command printed. A timeout gives an empty string;
    // the exit code is not looked at, so callers judge the text alone.
    QString xdotoolAnswer(const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(thirdPartyEnvironment(environment));
        process.start(QStringLiteral("/usr/bin/xdotool"), args);
        if (!process.waitForFinished(20000))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString focusedWindow() { return xdotoolAnswer({QStringLiteral("getwindowfocus")}); }

    // Another program's window, which has the keyboard; answers its X id.
    QString workInAnotherWindow() {
        other.setProcessEnvironment(thirdPartyEnvironment(environment));
        other.start(QStringLiteral("/usr/bin/xmessage"),
                    {QStringLiteral("-geometry"), QStringLiteral("+300+200"),
                     QStringLiteral("Working here")});
        if (!other.waitForStarted(5000))
            return {};
        // With --sync the search blocks until a match is visible, bounded by the timeout in
        // xdotoolAnswer. Several matches come one per line, so "41\n57" yields "41".
        const QString window =
            xdotoolAnswer({QStringLiteral("search"), QStringLiteral("--sync"),
                           QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                           QStringLiteral("Xmessage")})
                .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            return {};
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        // An empty answer means the window never took the focus, so a test cannot go on with an id
        // that proves nothing later.
        return focusedWindow() == window ? window : QString();
    }

    // Focus moves some time after the panel closes, so it is polled for up to five seconds.
    bool focusComesBackTo(const QString& window) {
        for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QThread::msleep(50))
            if (focusedWindow() == window)
                return true;
        return false;
    }

    // The program's y runs upwards from the bottom, so y=0 is the bottom edge of the screen, row
    // 900 in X's coordinates.
    QString showKeys() const {
        return QStringLiteral("corvella://show?x=640&y=0&group=%1").arg(keysID);
    }

    QProcess openbox, other;
    // `record` is a path whose file exists only after the recorder has run.
    QString record, keysID;
};

TEST_F(PanelKeyboard, TwoLettersAndReturnStartTheFirstMatchAndTheFocusGoesBack) {
    const QString working = workInAnotherWindow();
    ASSERT_FALSE(working.isEmpty()) << "the other program's window never had the keyboard";
    deliver(showKeys());
    ASSERT_TRUE(panel());
    // Synthesised keys go to whichever window has the focus; typed earlier, they would land in the
    // other program's window.
    ASSERT_TRUE(windows->waitForFocusOf(program.processId())) << "the panel never had the keyboard";
    QThread::msleep(300);
    const std::optional<QRect> shown = settledPanel();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(windows->grab().copy(*shown).save(picturePath(QStringLiteral("keys-focus-ring"))));
    // Tab to the header's pencil: typing there starts the filter too.
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    QThread::msleep(200);
    ASSERT_TRUE(windows->grab().copy(*shown).save(picturePath(QStringLiteral("keys-tab-rename"))));

    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"),
             QStringLiteral("re")});
    QThread::msleep(300);
    const std::optional<QRect> filtered = settledPanel();
    ASSERT_TRUE(filtered);
    EXPECT_EQ(filtered->size(), shown->size()) << "the panel keeps its size while filtering";
    ASSERT_TRUE(windows->grab().copy(*filtered).save(picturePath(QStringLiteral("keys-filter"))));

    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // Existence is enough to wait for, since the script renames a finished file into place.
    for (QDeadlineTimer deadline(10000); !QFileInfo::exists(record); QThread::msleep(50))
        ASSERT_FALSE(deadline.hasExpired()) << "the recorder never ran";
    EXPECT_EQ(readAll(record).toStdString(), "--from-keys\n");
    EXPECT_TRUE(panelGone());
    EXPECT_TRUE(focusComesBackTo(working)) << "the focus is on " << focusedWindow().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(PanelKeyboard, EscapeClearsTheFilterThenClosesAndTheFocusGoesBack) {
    const QString working = workInAnotherWindow();
    ASSERT_FALSE(working.isEmpty()) << "the other program's window never had the keyboard";
    deliver(showKeys());
    ASSERT_TRUE(panel());
    ASSERT_TRUE(windows->waitForFocusOf(program.processId()));
    QThread::msleep(300);
    // Neither "Ore Tools" nor "Recorder" contains "zq", so the filter leaves no match.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"),
             QStringLiteral("zq")});
    const std::optional<QRect> filtered = settledPanel();
    ASSERT_TRUE(filtered);
    ASSERT_TRUE(windows->grab().copy(*filtered).save(picturePath(QStringLiteral("keys-no-match"))));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // The wait inside panelStays also separates the two Escapes, giving the program time to handle
    // the first.
    EXPECT_TRUE(panelStays()) << "the first Escape only clears the filter";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(panelGone());
    EXPECT_TRUE(focusComesBackTo(working)) << "the focus is on " << focusedWindow().toStdString();
    EXPECT_FALSE(QFileInfo::exists(record));
}

} // namespace

/*
 * Starts the built program as a child process and returns its standard output and exit code, so a
 * test can check both against the files the run left behind. SetUp fills the Apps folder before
 * each test and every run starts in that folder, which is why a bare word such as A.app resolves.
 * The path helpers point into the same temporary home as the runs.
 */
#pragma once

// The built program run in a temporary HOME with two app bundles and a text file in its "Apps"
// folder, the folder it runs in.
#include "platform/AppFixtures.h"
#include "support/TempHome.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>

struct Result {
    QString out;
    int status;
};

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        appA = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));
        appB = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("B"));
        writeAll(home.file(QStringLiteral("Apps/notes.txt")), "text");
    }

    Result corvella(const QStringList& args,
                    const QString& program = QStringLiteral(CORVELLA_TEST_BUNDLE
                                                            "/Contents/MacOS/Corvella")) {
        QProcess process;
        process.setWorkingDirectory(home.file(QStringLiteral("Apps")));
        process.start(program, args);
        // A run that hangs past 60 seconds or crashes is recorded as a failure, but the test goes
        // on with whatever output there is.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {QString::fromUtf8(process.readAllStandardOutput()), process.exitCode()};
    }

    QString groupsFile() const {
        return home.file(QStringLiteral("Library/Application Support/Corvella/groups.json"));
    }
    QString bundle(const QString& name) const {
        return home.file(QStringLiteral("Applications/Corvella/Groups/") + name +
                         QStringLiteral(".app"));
    }
    QByteArray dock() const {
        return readAll(home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist")));
    }

    TempHome home;
    QString appA, appB;
};

inline QStringList args(std::initializer_list<const char*> words) {
    QStringList list;
    for (const char* word : words)
        list.append(QString::fromUtf8(word));
    return list;
}

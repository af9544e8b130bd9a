/*
 * Points the home and XDG variables of this process at a temporary folder and puts them back
 * afterwards, and holds the file and process helpers that the tests share. The variables belong to
 * the whole process, so code and child processes started meanwhile see the temporary home too. The
 * app makers build bundles through writeAll, and recordedStarts reads back what the scripts of
 * makeRecordingApp leave behind.
 */
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

namespace {
// Holds every variable the constructor sets; one set there but missing here would not be restored.
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_DATA_DIRS",
                                  "XDG_RUNTIME_DIR"};
}

TempHome::TempHome() {
    // An unset variable is kept as nullopt, apart from one set to an empty value, so the
    // destructor can unset it again.
    for (const char* name : kVariables)
        saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    const QByteArray home = QFile::encodeName(dir.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_DATA_DIRS", home + "/.system-share");
    QDir().mkpath(dir.path() + QStringLiteral("/.runtime"));
    // The XDG rules want the runtime folder open to its owner only, and programs may refuse it
    // otherwise.
    QFile::setPermissions(dir.path() + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home + "/.runtime");
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QStringList TempHome::environment() const {
    // Read at the time of the call, so it includes the variables changed above.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return env.toStringList();
}

// For programs that need the system's own data files, which they would not find through the home's
// XDG_DATA_DIRS.
QProcessEnvironment thirdPartyEnvironment(QProcessEnvironment environment) {
    environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                       QStringLiteral("/usr/local/share:/usr/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
    return environment;
}

// The state alone is only updated when QProcess handles events. Waiting for 0 ms lets it notice an
// exit without an event loop.
bool stillRunning(QProcess& process) {
    return process.state() != QProcess::NotRunning && !process.waitForFinished(0);
}

// A file that can't be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates the folders on the way. A failed ASSERT returns from this function only: the test is
// marked as failed, but the caller carries on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The bundle has an Info.plist and no executable. The name goes into the XML as it is, so it must
// not hold characters such as & or <.
QString makeAppBundle(const QString& folder, const QString& name) {
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleName</key><string>" +
                 name.toUtf8() + "</string></dict></plist>\n");
    return bundle;
}

// Each start leaves one file, named after the shell's process id and holding the app's name. Name
// and folder stand in single quotes in the script, so neither may contain one.
QString makeRecordingApp(const QString& folder, const QString& name, const QString& startsFolder) {
    QDir().mkpath(startsFolder);
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>" +
                 name.toUtf8() +
                 "</string><key>CFBundleExecutable</key><string>run</string></dict></plist>\n");
    const QByteArray starts = QFile::encodeName(startsFolder);
    // Written aside and moved in, so a reader never sees a half-written record.
    writeAll(bundle + QStringLiteral("/Contents/MacOS/run"),
             "#!/bin/sh\nprintf '%s' '" + name.toUtf8() + "' > '" + starts + "'/.$$\nmv '" +
                 starts + "'/.$$ '" + starts + "'/$$\n");
    QFile::setPermissions(bundle + QStringLiteral("/Contents/MacOS/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bundle;
}

// Waits up to ten seconds for `count` records, sleeping without running the event loop. The names
// come back in order of process id, which is the order of starting as long as the ids don't wrap
// around.
QStringList recordedStarts(const QString& startsFolder, int count) {
    const auto records = [&] {
        QList<qint64> pids;
        for (const QString& name : QDir(startsFolder).entryList(QDir::Files))
            pids.append(name.toLongLong());
        // Sorted as numbers, since as text 1000 would come before 999.
        std::sort(pids.begin(), pids.end());
        QStringList names;
        for (const qint64 pid : std::as_const(pids))
            names.append(
                QString::fromUtf8(readAll(startsFolder + QLatin1Char('/') + QString::number(pid))));
        return names;
    };
    for (QDeadlineTimer deadline(10000); records().size() < count && !deadline.hasExpired();)
        QThread::msleep(20);
    // Leaves time for a start beyond `count` to show up, so a test can also notice one too many.
    QThread::msleep(300);
    return records();
}

void markFirstRunDone(const TempHome& home) {
    writeAll(home.file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist")),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<plist version=\"1.0\"><dict><key>didFirstRun</key><true/></dict></plist>\n");
}

// Keyed by full path, so two results for the same folder can be compared with ==. Empty folders
// and permissions are not part of it.
std::map<QString, QByteArray> filesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = readAll(path);
    }
    return files;
}

/*
 * Finds the program inside an app bundle, starts it as a separate process and later tells whether
 * it still runs. start() relies on executable() to check the bundle first and reports a refusal or
 * a failed spawn on standard error. The id it returns is meant for running(), which also reaps the
 * child, so a caller should poll it until it returns false. Folders and documents take a different
 * path, through open(), which yields no process id.
 */
#include "TileLauncher.h"

#include "platform/Plist.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The added slash stops a sibling with a longer name from matching: /a/X.app-old does not lie
// inside /a/X.app. A folder does not count as inside itself. Both paths have to be canonical for
// the comparison to hold.
bool inside(const QString& path, const QString& folder) {
    return path.startsWith(folder + QLatin1Char('/'));
}

void complain(const QString& bundle, const QString& why) {
    std::fprintf(stderr, "Dock: not starting %s: %s\n", qUtf8Printable(bundle),
                 qUtf8Printable(why));
}

} // namespace

namespace TileLauncher {

// Returns the canonical path, with links already resolved. The name is checked before it is joined
// to a path.
std::optional<QString> executable(const QString& bundle, QString* why) {
    const auto fail = [why](const QString& reason) -> std::optional<QString> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::optional<Plist> info =
        Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info)
        return fail(QStringLiteral("Contents/Info.plist cannot be read"));
    const auto name = PlistNode::string(PlistNode::member(info->get(), "CFBundleExecutable"));
    if (!name || name->isEmpty())
        return fail(QStringLiteral("Contents/Info.plist names no CFBundleExecutable"));
    if (name->contains(QLatin1Char('/')) || *name == QStringLiteral(".") ||
        *name == QStringLiteral("..") || name->contains(QChar(0)))
        return fail(QStringLiteral("CFBundleExecutable \"%1\" is not a file name").arg(*name));
    // Links are followed, but what they reach must stay inside the bundle.
    const QString bundleFolder = QFileInfo(bundle).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so the test below catches a
    // missing folder as well.
    const QString macos = QFileInfo(bundle + QStringLiteral("/Contents/MacOS")).canonicalFilePath();
    if (bundleFolder.isEmpty() || macos.isEmpty() || !inside(macos, bundleFolder))
        return fail(QStringLiteral("Contents/MacOS is missing or lies outside the bundle"));
    const QFileInfo file(bundle + QStringLiteral("/Contents/MacOS/") + *name);
    const QString target = file.canonicalFilePath();
    if (target.isEmpty())
        return fail(QStringLiteral("Contents/MacOS/%1 does not exist").arg(*name));
    // A link to another file in Contents/MacOS passes, while one to ../Resources/run is refused
    // although it stays in the bundle.
    if (!inside(target, macos))
        return fail(QStringLiteral("Contents/MacOS/%1 leads out of Contents/MacOS").arg(*name));
    const QFileInfo resolved(target);
    if (!resolved.isFile() || !resolved.isExecutable())
        return fail(QStringLiteral("Contents/MacOS/%1 is no executable file").arg(*name));
    return target;
}

std::optional<qint64> start(const QString& bundle, const QStringList& arguments) {
    QString why;
    const std::optional<QString> program = executable(bundle, &why);
    if (!program) {
        complain(bundle, why);
        return std::nullopt;
    }
    // Spawned rather than forked: a click's start is on the path to the panel, and copying the
    // Dock's address space for a child that only execs costs more than the launcher's own start.
    // A session of its own, as a detached process has.
    const QByteArray file = QFile::encodeName(*program);
    QList<QByteArray> words{file};
    for (const QString& argument : arguments)
        words.append(QFile::encodeName(argument));
    // These pointers refer to the buffers in words, so words has to stay alive and unchanged until
    // the spawn call returns. The null pointer ends the list.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(bundle).constData());
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so that value is what gets
    // reported.
    const int error =
        ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        complain(bundle, QString::fromLocal8Bit(std::strerror(error)));
        return std::nullopt;
    }
    return pid;
}

bool running(qint64 pid) {
    const pid_t child = pid_t(pid);
    // A child that ended is reaped here; a process that is no child of ours is asked after.
    const pid_t reaped = ::waitpid(child, nullptr, WNOHANG);
    if (reaped == child)
        return false;
    // With WNOHANG, 0 means that the child exists and has not ended.
    if (reaped == 0)
        return true;
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM also means yes: it
    // is there, but may not be signalled.
    return ::kill(child, 0) == 0 || errno == EPERM;
}

void open(const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        std::fprintf(stderr, "Dock: nothing opens %s\n", qUtf8Printable(path));
}

} // namespace TileLauncher

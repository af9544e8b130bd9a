/*
 * Finds the program of an app bundle and starts it. start() asks executable() for the resolved
 * path and goes on only when one comes back; otherwise complain() prints the reason executable()
 * left in `why`. open() goes a separate way and hands the path to the desktop.
 */
#include "TileLauncher.h"

#include "platform/Plist.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <cstdio>

namespace {

bool inside(const QString& path, const QString& folder) {
    // The added slash keeps out siblings that share a prefix: /A.app/Contents/MacOS2/x does not
    // start with /A.app/Contents/MacOS/. The folder itself does not count as inside.
    return path.startsWith(folder + QLatin1Char('/'));
}

void complain(const QString& bundle, const QString& why) {
    std::fprintf(stderr, "Dock: not starting %s: %s\n", qUtf8Printable(bundle),
                 qUtf8Printable(why));
}

} // namespace

namespace TileLauncher {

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
    // Without this a name such as ../Resources/x would be joined into a path that leaves the
    // folder.
    if (name->contains(QLatin1Char('/')) || *name == QStringLiteral(".") ||
        *name == QStringLiteral("..") || name->contains(QChar(0)))
        return fail(QStringLiteral("CFBundleExecutable \"%1\" is not a file name").arg(*name));
    // Links are followed, but what they reach must stay inside the bundle.
    const QString bundleFolder = QFileInfo(bundle).canonicalFilePath();
    const QString macos = QFileInfo(bundle + QStringLiteral("/Contents/MacOS")).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so emptiness is tested before
    // inside() compares anything.
    if (bundleFolder.isEmpty() || macos.isEmpty() || !inside(macos, bundleFolder))
        return fail(QStringLiteral("Contents/MacOS is missing or lies outside the bundle"));
    const QFileInfo file(bundle + QStringLiteral("/Contents/MacOS/") + *name);
    const QString target = file.canonicalFilePath();
    if (target.isEmpty())
        return fail(QStringLiteral("Contents/MacOS/%1 does not exist").arg(*name));
    // Both sides are resolved paths, so a bundle that is itself reached through a link still
    // compares correctly.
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
    QProcess process;
    process.setProgram(*program);
    process.setArguments(arguments);
    process.setWorkingDirectory(bundle);
    qint64 pid = 0;
    // A detached program keeps running when this QProcess is destroyed at the end of the function,
    // and when the Dock ends.
    if (!process.startDetached(&pid)) {
        complain(bundle, process.errorString());
        return std::nullopt;
    }
    return pid;
}

void open(const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        std::fprintf(stderr, "Dock: nothing opens %s\n", qUtf8Printable(path));
}

} // namespace TileLauncher

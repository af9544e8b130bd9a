/*
 * Works out bundle locations from one executable path: an override if set, else what Qt reports,
 * else the process's own link in /proc.
 */
#include "platform/AppBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString& executableOverride() {
    static QString path;
    return path;
}
} // namespace

namespace AppBundle {

QString mainExecutable() {
    if (!executableOverride().isEmpty())
        return executableOverride();
    // Qt can give the file path only once the application object exists.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void setMainExecutable(const QString& path) {
    executableOverride() = path;
}

QString mainBundle() {
    // "/a/B.app/Contents/MacOS/b" gives "/a/B.app"; cleanPath folds the dots textually.
    return QDir::cleanPath(QFileInfo(mainExecutable()).absolutePath() + QStringLiteral("/../.."));
}

QString codesignTool() {
    const QString configured = QStringLiteral(CORVELLA_CODESIGN_TOOL);
    if (!configured.isEmpty())
        return configured;
    return mainBundle() + QStringLiteral("/Contents/Helpers/codesign");
}

} // namespace AppBundle

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Starts what a tile stands for, as the Dock does: an app bundle's executable with no arguments
// for a click and with the files' paths for a drop; other things through the desktop's opener.
namespace TileLauncher {

// The executable Contents/Info.plist names by CFBundleExecutable, when it is a plain file name
// whose file (links followed) is an executable regular file inside the bundle's Contents/MacOS.
// Otherwise nothing, with the reason in `why`.
std::optional<QString> executable(const QString& bundle, QString* why = nullptr);

// Starts it in a session of its own, working in the bundle folder; its process id, or nothing
// (with a message on standard error) when it must not or could not start.
std::optional<qint64> start(const QString& bundle, const QStringList& arguments);

// Whether a process start() started still runs; one that ended is reaped.
bool running(qint64 pid);

// Opens a folder or a document with the desktop's opener.
void open(const QString& path);

} // namespace TileLauncher

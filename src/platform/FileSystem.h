#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Small file services of the host that Qt does not cover as the program needs them.
namespace FileSystem {

// The whole file, or nothing when the path (links followed) is not a regular file, cannot be opened
// or read, or holds more than maxBytes. The type is checked before the file is opened, and it is
// opened without blocking, so a device or FIFO is never read nor waited for.
std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes = 64 * 1024 * 1024);

// Moves the file, folder or link to the Trash (the freedesktop Trash under XDG_DATA_HOME); when
// that fails, removes it outright, a folder with everything in it. A link is moved or removed
// itself, never what it points to. True when nothing is left at the path.
bool moveToTrash(const QString& path);

// Removes one extended attribute of the path itself (a link is not followed); errors, such as
// an attribute that is not there, are ignored. Names without a namespace of this host
// ("com.apple.quarantine") live in the "user." namespace here.
void removeExtendedAttribute(const QString& path, const QString& name);

// Whether anything is at the path, links followed (a dangling link counts as nothing).
bool exists(const QString& path);

// The name the file manager shows for a path: its last component, whether or not the file
// exists ("/" for the root folder).
QString displayName(const QString& path);

// Sets the modification date of a file or folder (a link is followed). False on failure.
bool setModificationDate(const QString& path, const QDateTime& when);

} // namespace FileSystem

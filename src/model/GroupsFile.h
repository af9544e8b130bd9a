#pragma once

#include "model/AppGroup.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The groups file: a pretty-printed JSON array of {"apps", "id", "name"} objects.
namespace GroupsFile {

// Members in sorted order, two-space indentation, " : " between key and value and "\/" for
// every slash, as the groups file has always been written.
QByteArray encode(const QList<AppGroup>& groups);

// Each group is a Dock icon with a launcher bundle of its own; no one keeps this many, and a file
// that holds more is refused (so set aside, never overwritten) rather than turned into bundles.
inline constexpr qsizetype maxGroups = 10'000;

// Any valid JSON of the right shape; nothing when any group lacks a member or has one of the
// wrong type, or when it holds more than maxGroups groups.
std::optional<QList<AppGroup>> decode(const QByteArray& bytes);

struct Loaded {
    QList<AppGroup> groups;
    bool unreadable = false; // the file exists but could not be read or decoded
};
// Never touches the file. A file that is not a regular file (a FIFO, a folder) is unreadable.
Loaded load(const QString& path);

// Creates the folder, then writes atomically. Nothing on success, else the file system's reason
// (the caller decides whether anyone is told). With `setAsideExisting`, the file found there is
// first renamed to "<name>.unreadable-<time>" so an undecodable file is never overwritten.
std::optional<QString> save(const QList<AppGroup>& groups, const QString& path,
                            bool setAsideExisting = false);

} // namespace GroupsFile

#pragma once

#include "model/AppGroup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The backup file of the groups: {"format": "corvella-groups", "version": 1, "groups": [{"name",
// "apps"}, ...]}, read whole and checked before anything is acted on. Names are checked against
// the store's naming rules by the store; here only the file's own shape.
namespace GroupsBackup {

inline const QString format = QStringLiteral("corvella-groups");
inline constexpr int version = 1;
// A backup is a few kilobytes; anything past this is no backup of ours and is not read at all.
inline constexpr qint64 maxBytes = 16 * 1024 * 1024;
// Every imported group becomes a launcher bundle and a Dock tile; a file with more groups than
// a Dock could show is refused before any is made.
inline constexpr qsizetype maxGroups = 1000;

struct Group {
    QString name; // as the file holds it, cleaned by the store
    QStringList apps;
    friend bool operator==(const Group&, const Group&) = default;
};

// What importing did to one group of the file.
struct Imported {
    enum class Outcome { Created, Added, UpToDate };
    Outcome outcome;
    QString name;   // the group's name as the store keeps it
    qsizetype apps; // Created: the group's apps; Added: the apps appended
    friend bool operator==(const Imported&, const Imported&) = default;
};

// What an import did, group by group in the file's order, and, when a group could not be made
// (its launcher failed), why the import stopped there.
struct Report {
    QList<Imported> groups;
    std::optional<QString> failure;
};

// "group 3" (counted from 1) or, with its name, "group 3 “Work”": how messages point into a file.
QString groupLabel(qsizetype index, const QString& name = {});

// The groups' names and apps in the given order, pretty-printed (keys sorted, four spaces).
QByteArray encode(const QList<AppGroup>& groups);

// The groups of a backup; throws CVError with the reason when the bytes are not a backup of this
// version, or one the program must refuse (too many groups, apps not absolute paths).
QList<Group> decode(const QByteArray& bytes);

// The file at `path` (absolute), read with the size bound; throws CVError with the reason.
QList<Group> read(const QString& path);

// Writes atomically; nothing on success, else the line to show.
std::optional<QString> write(const QList<AppGroup>& groups, const QString& path);

// The lines shown to the user.
QString exported(qsizetype groups, const QString& path);
QString importFailure(const QString& path, const QString& reason);
QString line(const Imported& imported);
// The report of importing the file at `path` as it is shown: a line per group, then the failure;
// for a file without groups, one line saying so.
QStringList lines(const Report& report, const QString& path);

} // namespace GroupsBackup

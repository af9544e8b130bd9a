#pragma once

#include <QChar>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <optional>

// Freedesktop desktop entries and the other key files written in their format (mimeapps.list).
namespace DesktopEntry {

// $XDG_CONFIG_HOME and $XDG_DATA_HOME, or their defaults under the home folder when unset or
// not absolute.
QString configHome();
QString dataHome();

// The entries of one group of a key file, values unescaped; the first of a repeated key
// counts. Nothing when the file cannot be read or lacks the group.
std::optional<QHash<QString, QString>> readGroup(const QString& path, QLatin1String group);

// Key-file string escapes: backslash and control characters, and a leading space.
QString escapeValue(const QString& value);

// One argument of an Exec line: quoted when it holds a character desktop entries reserve, with a
// percent sign doubled so it is not read as a field code.
QString quoteArgument(const QString& argument);

// One argument of an Exec line: literal text and field codes (a null text).
struct ExecPiece {
    QString text;
    QChar code;
    bool quoted = false; // a field code between double quotes
};
using ExecArgument = QList<ExecPiece>;

// Splits an Exec value by the desktop-entry rules: spaces separate arguments, double quotes
// group them (with \", \`, \$ and \\ as escapes inside), "%%" is a percent sign and "%x" a
// field code. Nothing when the value is malformed or empty.
std::optional<QList<ExecArgument>> splitExec(const QString& exec);

} // namespace DesktopEntry

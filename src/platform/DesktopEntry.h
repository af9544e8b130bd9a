#pragma once

#include <QChar>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Freedesktop desktop entries and the other key files written in their format (mimeapps.list).
namespace DesktopEntry {

// $XDG_CONFIG_HOME and $XDG_DATA_HOME, or their defaults under the home folder when unset or
// not absolute.
QString configHome();
QString dataHome();

// The absolute folders of a colon-separated list in the environment variable, in order; the
// defaults when it names none.
QStringList environmentFolders(const char* name, const QStringList& defaults);

// $XDG_DATA_DIRS, or /usr/local/share and /usr/share.
QStringList dataDirs();

// Where desktop entries are installed, most important first: $XDG_DATA_HOME/applications, then
// the "applications" folder of each of $XDG_DATA_DIRS.
QStringList applicationFolders();

// The program an Exec or TryExec names: an absolute path to an executable file, or a name looked
// up in PATH. Empty when there is none.
QString findProgram(const QString& program);

// The entries of one group of a key file, values unescaped; the first of a repeated key
// counts. Nothing when the file cannot be read or lacks the group.
using Group = QHash<QString, QString>;
std::optional<Group> readGroup(const QString& path, QLatin1String group);

// Every group of a key file (an index.theme), by name, read as readKeyFile reads it.
std::optional<QHash<QString, Group>> readKeyFile(const QString& path, qint64 maxBytes);

// The largest desktop entry read; real ones are a few kilobytes.
inline constexpr qint64 kMaxEntryBytes = 1024 * 1024;

// The [Desktop Entry] group of a desktop entry file, read only when that is safe and the file is
// sound: a regular file (its type checked before it is opened, links followed, and opened
// without blocking), at most kMaxEntryBytes, valid UTF-8, with that group.
std::optional<Group> readEntryFile(const QString& path);

// The locale that messages, and so desktop entries' localised keys, are shown in: LC_ALL, else
// LC_MESSAGES, else LANG ("lang_COUNTRY.ENCODING@MODIFIER"). Empty when none is set.
QString messagesLocale();

// A localised key's value for the locale, matched as desktop entries match it: for
// lang_COUNTRY@MODIFIER the keys KEY[lang_COUNTRY@MODIFIER], KEY[lang_COUNTRY], KEY[lang@MODIFIER],
// KEY[lang] in that order (the encoding ignored, parts the locale lacks left out), then KEY
// itself. Empty values do not count.
QString localizedValue(const Group& entries, const QString& key, const QString& locale);

// Key-file string escapes: backslash and control characters, and a leading space.
QString escapeValue(const QString& value);

// Text quoted for a shell, in single quotes (an embedded one written as '\''), as field codes
// inside a double-quoted Exec argument are expanded: such arguments are commonly shell commands
// (sh -c "handler %u").
QString shellQuote(const QString& text);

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

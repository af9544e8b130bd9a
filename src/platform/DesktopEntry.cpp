/*
 * Parses key files into groups of unescaped values, and splits, quotes and looks up what those
 * values hold. The readers get bytes from FileSystem, decode them and share one parser; they
 * differ in how strictly they treat size and encoding. Key-file escapes are removed once, while
 * parsing, so splitExec expects an unescaped value and deals only with the quoting inside it. In
 * the other direction quoteArgument comes first and escapeValue last. Folder and locale lookups
 * read the environment anew on each call.
 */
#include "platform/DesktopEntry.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// An unset variable reads as an empty string, which is not absolute, so one test covers unset,
// empty and relative values.
QString environmentPath(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

QString unescapeValue(QStringView value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text.append(value[i]);
            continue;
        }
        // The character after the backslash is consumed with it, so of two backslashes and an n
        // the pair gives one backslash and the n stays a letter. An unknown pair keeps its
        // backslash.
        const QChar next = value[++i];
        if (next == QLatin1Char('s'))
            text.append(QLatin1Char(' '));
        else if (next == QLatin1Char('n'))
            text.append(QLatin1Char('\n'));
        else if (next == QLatin1Char('t'))
            text.append(QLatin1Char('\t'));
        else if (next == QLatin1Char('r'))
            text.append(QLatin1Char('\r'));
        else if (next == QLatin1Char('\\'))
            text.append(QLatin1Char('\\'));
        else
            text.append(QLatin1Char('\\')).append(next);
    }
    return text;
}

// Every group of a key file's text, its entries unescaped; the first of a repeated key counts,
// and a group written twice is one group.
QHash<QString, DesktopEntry::Group> parseGroups(const QString& text) {
    QHash<QString, DesktopEntry::Group> groups;
    // Points into the hash, where an insertion may move the values. The only insertion is at a
    // header, which reassigns this pointer at once. It is null until the first header.
    DesktopEntry::Group* current = nullptr;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return of a file with CRLF line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A damaged header starts a group nobody can name.
            current = line.endsWith(QLatin1Char(']'))
                          ? &groups[line.sliced(1, line.size() - 2).toString()]
                          : nullptr;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Drops entries outside a usable group, lines without an equals sign (-1) and lines with
        // an empty key (0).
        if (!current || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        // Trimmed before unescaping, so that a leading space written as \s survives.
        if (!current->contains(key))
            current->insert(key, unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return groups;
}

} // namespace

namespace DesktopEntry {

QStringList environmentFolders(const char* name, const QStringList& defaults) {
    QStringList paths;
    const QStringList parts =
        qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Relative parts are dropped one by one: "/a:b:/c" gives /a and /c.
    for (const QString& part : parts) {
        if (QDir::isAbsolutePath(part))
            paths.append(part);
    }
    return paths.isEmpty() ? defaults : paths;
}

QStringList dataDirs() {
    return environmentFolders("XDG_DATA_DIRS",
                              {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList applicationFolders() {
    QStringList folders{dataHome() + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs())
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

QString findProgram(const QString& program) {
    // A name with a slash is taken as a path and never searched for; a relative one is refused,
    // not resolved against the working directory.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

QString configHome() {
    return environmentPath("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
}

QString dataHome() {
    return environmentPath("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
}

QString escapeValue(const QString& value) {
    QString text;
    // Only a space at index 0 becomes \s: parseGroups would trim it away if it were written
    // plainly.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\'))
            text += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            text += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            text += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            text += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            text += QStringLiteral("\\s");
        else
            text += c;
    }
    return text;
}

QString quoteArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs its quotes, or splitExec would see no argument at all.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString text;
    for (const QChar c : argument) {
        // A percent sign is doubled with or without quotes: 100% becomes 100%% and stays bare,
        // since the percent sign is not in the reserved set.
        if (c == QLatin1Char('%'))
            text += QStringLiteral("%%");
        else if (needsQuotes && QStringLiteral("\"`$\\").contains(c))
            text += QLatin1Char('\\') + QString(c);
        else
            text += c;
    }
    return needsQuotes ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

std::optional<Group> readGroup(const QString& path, QLatin1String group) {
    const std::optional<QByteArray> bytes = FileSystem::readFile(path);
    if (!bytes)
        return std::nullopt;
    // Invalid UTF-8 becomes replacement characters here, whereas readKeyFile refuses the file.
    QHash<QString, Group> groups = parseGroups(QString::fromUtf8(*bytes));
    const auto found = groups.find(QString(group));
    if (found == groups.end())
        return std::nullopt;
    return std::move(*found);
}

std::optional<QHash<QString, Group>> readKeyFile(const QString& path, qint64 maxBytes) {
    const std::optional<QByteArray> bytes = FileSystem::readFile(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the data an error, where the decoder would
    // otherwise hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily and runs on conversion to QString, so the type must be spelled out
    // and the error test must follow.
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return parseGroups(text);
}

std::optional<Group> readEntryFile(const QString& path) {
    std::optional<QHash<QString, Group>> groups = readKeyFile(path, kMaxEntryBytes);
    if (!groups)
        return std::nullopt;
    const auto found = groups->find(QStringLiteral("Desktop Entry"));
    if (found == groups->end())
        return std::nullopt;
    // The hash is local, so the group can be moved out of it, not copied.
    return std::move(*found);
}

QString messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A variable set to nothing is passed over like an unset one.
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString localizedValue(const Group& entries, const QString& key, const QString& locale) {
    // lang_COUNTRY.ENCODING@MODIFIER, every part but lang optional.
    const qsizetype at = locale.indexOf(QLatin1Char('@'));
    // The modifier is taken off first, because cutting at the dot would lose it too. For
    // de_AT.UTF-8@euro this leaves modifier "euro", language "de" and country "AT".
    const QString modifier = at < 0 ? QString() : locale.mid(at + 1);
    QString rest = at < 0 ? locale : locale.left(at);
    if (const qsizetype dot = rest.indexOf(QLatin1Char('.')); dot >= 0)
        rest.truncate(dot);
    const qsizetype underscore = rest.indexOf(QLatin1Char('_'));
    const QString lang = underscore < 0 ? rest : rest.left(underscore);
    const QString country = underscore < 0 ? QString() : rest.mid(underscore + 1);

    QStringList candidates;
    // C and POSIX stand for untranslated text, so they go straight to the plain key; C.UTF-8 does
    // too, its encoding being gone by now.
    if (!lang.isEmpty() && lang != QLatin1String("C") && lang != QLatin1String("POSIX")) {
        const QString withCountry = lang + QLatin1Char('_') + country;
        const QString suffix = QLatin1Char('@') + modifier;
        if (!country.isEmpty() && !modifier.isEmpty())
            candidates << withCountry + suffix;
        if (!country.isEmpty())
            candidates << withCountry;
        if (!modifier.isEmpty())
            candidates << lang + suffix;
        candidates << lang;
    }
    for (const QString& candidate : std::as_const(candidates)) {
        const QString value = entries.value(key + QLatin1Char('[') + candidate + QLatin1Char(']'));
        if (!value.isEmpty())
            return value;
    }
    return entries.value(key);
}

// An embedded quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
QString shellQuote(const QString& text) {
    QString quoted = QStringLiteral("'");
    for (const QChar c : text)
        quoted += c == QLatin1Char('\'') ? QStringLiteral("'\\''") : QString(c);
    return quoted + QLatin1Char('\'');
}

// A single pass that collects plain text in literal, pieces in current and finished arguments in
// the list. For sh -c "x %u" it gives three arguments, the last made of the text "x " and the code
// u marked as quoted.
std::optional<QList<ExecArgument>> splitExec(const QString& exec) {
    QList<ExecArgument> arguments;
    ExecArgument current;
    QString literal;
    // Tells an argument that is empty from none at all: "" sets it and yields an argument without
    // pieces, so callers must not assume a first piece. Runs of spaces leave it false and add
    // nothing.
    bool started = false;
    bool quoted = false;
    const auto flush = [&] {
        if (!literal.isEmpty())
            current.append({literal, QChar()});
        literal.clear();
    };
    const auto endArgument = [&] {
        flush();
        if (started)
            arguments.append(current);
        current.clear();
        started = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Before any other character a backslash inside quotes is ordinary text, as it is
            // everywhere outside them.
            if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                literal.append(exec[++i]);
                continue;
            }
            // A closing quote does not end the argument: a"b c"d is the one argument ab cd.
            if (c == QLatin1Char('"')) {
                quoted = false;
                continue;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            endArgument();
            continue;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            started = true;
            continue;
        }
        started = true;
        if (c != QLatin1Char('%')) {
            literal.append(c);
            continue;
        }
        if (i + 1 == exec.size())
            return std::nullopt;
        const QChar code = exec[++i];
        // Joins the text around it, so 50%%off stays the single piece 50%off.
        if (code == QLatin1Char('%')) {
            literal.append(code);
            continue;
        }
        // The text before the code must become a piece first, to keep the pieces in order.
        flush();
        current.append({QString(), code, quoted});
    }
    // The closing quote is missing, so where the argument ends is unknown.
    if (quoted)
        return std::nullopt;
    // No separator follows the last argument, so it is closed here.
    endArgument();
    // A result therefore holds at least one argument, and callers may take the first unchecked.
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

} // namespace DesktopEntry

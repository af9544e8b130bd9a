#include "platform/DesktopEntry.h"

#include "platform/FileSystem.h"

#include <QDir>

namespace {

QString environmentPath(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

QString unescapeValue(QStringView value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text.append(value[i]);
            continue;
        }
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

} // namespace

namespace DesktopEntry {

QString configHome() {
    return environmentPath("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
}

QString dataHome() {
    return environmentPath("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
}

QString escapeValue(const QString& value) {
    QString text;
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
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString text;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%'))
            text += QStringLiteral("%%");
        else if (needsQuotes && QStringLiteral("\"`$\\").contains(c))
            text += QLatin1Char('\\') + QString(c);
        else
            text += c;
    }
    return needsQuotes ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

std::optional<QHash<QString, QString>> readGroup(const QString& path, QLatin1String group) {
    const std::optional<QByteArray> bytes = FileSystem::readFile(path);
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*bytes);
    const QString header = QLatin1Char('[') + QString(group) + QLatin1Char(']');
    std::optional<QHash<QString, QString>> entries;
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            if (inGroup && !entries)
                entries.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        if (!entries->contains(key))
            entries->insert(key, unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return entries;
}

std::optional<QList<ExecArgument>> splitExec(const QString& exec) {
    QList<ExecArgument> arguments;
    ExecArgument current;
    QString literal;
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
            if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                literal.append(exec[++i]);
                continue;
            }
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
        if (code == QLatin1Char('%')) {
            literal.append(code);
            continue;
        }
        flush();
        current.append({QString(), code, quoted});
    }
    if (quoted)
        return std::nullopt;
    endArgument();
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

} // namespace DesktopEntry

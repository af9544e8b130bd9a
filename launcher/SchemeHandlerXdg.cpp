// URL handlers the freedesktop way, standing in for Launch Services: the scheme's default
// handler is the first installed desktop entry named under [Default Applications] for
// "x-scheme-handler/<scheme>" in the mimeapps.list files, read in the freedesktop order
// (user, system, then the applications folders). The launcher cannot link the main program's
// platform library, so it carries this small reader of its own.
#include "SchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace {

QString environmentPath(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

// A colon-separated list of folders; relative entries are ignored, and an empty list gives the
// defaults.
QStringList environmentPaths(const char* name, const QStringList& defaults) {
    QStringList paths;
    const QStringList parts =
        qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (QDir::isAbsolutePath(part))
            paths.append(part);
    }
    return paths.isEmpty() ? defaults : paths;
}

QString dataHome() {
    return environmentPath("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
}

QStringList dataDirs() {
    return environmentPaths("XDG_DATA_DIRS",
                            {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

// The mimeapps.list files, most important first.
QStringList mimeappsFiles() {
    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    QStringList folders{
        environmentPath("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    folders += environmentPaths("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    folders.append(dataHome() + QStringLiteral("/applications"));
    for (const QString& dir : dataDirs())
        folders.append(dir + QStringLiteral("/applications"));
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            files.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

// Undoes the escapes of a key-file string value: \s, \n, \t, \r and \\.
QString unescape(QStringView value) {
    QString text;
    text.reserve(value.size());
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

// The entries of one group of a key file, values unescaped; the first of a repeated key counts.
// Nothing when the file cannot be read or lacks the group.
std::optional<QHash<QString, QString>> readGroup(const QString& path, QLatin1String group) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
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
            entries->insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    return entries;
}

// One argument of a desktop entry's Exec: literal text and field codes (a null text).
struct Piece {
    QString text;
    QChar code;
    bool quoted = false; // a field code between double quotes
};
using Argument = QList<Piece>;

// A field code's text where it stands inside a double-quoted argument: such arguments are
// commonly shell commands (sh -c "handler %u"), so the text is quoted for a shell, as GIO
// does: within single quotes, an embedded one written as '\''.
QString shellQuote(const QString& text) {
    QString quoted = QStringLiteral("'");
    for (const QChar c : text)
        quoted += c == QLatin1Char('\'') ? QStringLiteral("'\\''") : QString(c);
    return quoted + QLatin1Char('\'');
}

// Splits an Exec value by the desktop-entry rules: spaces separate arguments, double quotes
// group them (with \", \`, \$ and \\ as escapes inside), "%%" is a percent sign and "%x" a
// field code. Nothing when the value is malformed or empty.
std::optional<QList<Argument>> splitExec(const QString& exec) {
    QList<Argument> arguments;
    Argument current;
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

// The program an Exec or TryExec names: an absolute path, or a name looked up in PATH.
QString resolveProgram(const QString& program) {
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

} // namespace

std::optional<SchemeHandler> SchemeHandler::find(const QString& scheme) {
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    QStringList entryFolders{dataHome() + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs())
        entryFolders.append(dir + QStringLiteral("/applications"));

    for (const QString& list : mimeappsFiles()) {
        const auto defaults = readGroup(list, QLatin1String("Default Applications"));
        if (!defaults)
            continue;
        const QStringList ids =
            defaults->value(mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            if (id.contains(QLatin1Char('/')))
                continue;
            // The first folder holding the entry decides, even when that entry is hidden.
            for (const QString& folder : entryFolders) {
                const QString path = folder + QLatin1Char('/') + id.trimmed();
                if (!QFileInfo::exists(path))
                    continue;
                const auto entry = readGroup(path, QLatin1String("Desktop Entry"));
                if (!entry ||
                    entry->value(QStringLiteral("Type")) != QLatin1String("Application") ||
                    entry->value(QStringLiteral("Hidden")) == QLatin1String("true"))
                    break;
                const QString tryExec = entry->value(QStringLiteral("TryExec"));
                if (!tryExec.isEmpty() && resolveProgram(tryExec).isEmpty())
                    break;
                SchemeHandler handler;
                handler.exec = entry->value(QStringLiteral("Exec"));
                handler.name = entry->value(QStringLiteral("Name"));
                handler.icon = entry->value(QStringLiteral("Icon"));
                handler.workingDirectory = entry->value(QStringLiteral("Path"));
                handler.entryFile = path;
                // A handler whose program is gone (its bundle deleted) is no handler.
                if (handler.commandFor(QUrl()).isEmpty())
                    break;
                return handler;
            }
        }
    }
    return std::nullopt;
}

QStringList SchemeHandler::commandFor(const QUrl& url) const {
    const auto arguments = splitExec(exec);
    if (!arguments)
        return {};
    const QString urlText = QString::fromUtf8(url.toEncoded());
    QStringList command;
    for (const Argument& argument : *arguments) {
        if (argument.size() == 1 && !argument.front().code.isNull()) {
            // Standalone field codes: the URL, the icon; codes for local files or deprecated
            // ones leave nothing.
            const QChar code = argument.front().code;
            if (code == QLatin1Char('u') || code == QLatin1Char('U'))
                command.append(urlText);
            else if (code == QLatin1Char('i') && !icon.isEmpty())
                command << QStringLiteral("--icon") << icon;
            else if (code == QLatin1Char('c'))
                command.append(name);
            else if (code == QLatin1Char('k'))
                command.append(entryFile);
            continue;
        }
        QString text;
        for (const Piece& piece : argument) {
            if (piece.code.isNull()) {
                text += piece.text;
                continue;
            }
            QString value;
            if (piece.code == QLatin1Char('u'))
                value = urlText;
            else if (piece.code == QLatin1Char('c'))
                value = name;
            else if (piece.code == QLatin1Char('k'))
                value = entryFile;
            else
                continue;
            text += piece.quoted ? shellQuote(value) : value;
        }
        command.append(text);
    }
    if (command.isEmpty())
        return {};
    const QString program = resolveProgram(command.front());
    if (program.isEmpty())
        return {};
    command.front() = program;
    return command;
}

bool SchemeHandler::open(const QUrl& url) const {
    const QStringList command = commandFor(url);
    if (command.isEmpty())
        return false;
    std::vector<QByteArray> arguments;
    for (const QString& argument : command)
        arguments.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Without a startup-notification id or activation token the started program has no claim
    // to the focus: the URL is opened without bringing its handler to the front.
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "DESKTOP_STARTUP_ID=", 19) != 0 &&
            std::strncmp(*variable, "XDG_ACTIVATION_TOKEN=", 21) != 0)
            envp.push_back(*variable);
    }
    envp.push_back(nullptr);

    // posix_spawn rather than QProcess: it costs a fraction of a fork of this process, and the
    // launcher's whole run is measured against starting the handler alone. The handler gets a
    // session of its own and no standard input, like a program the desktop starts.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    if (!workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    pid_t pid = 0;
    const int result =
        posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child is not waited for: it is reaped once this short-lived process has ended.
    return result == 0;
}

#include "platform/DesktopLauncher.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <unistd.h>

namespace {

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>;

// Runs in the started program before its exec. GLib has already forked twice (so the system, not
// we, reaps it), closed every descriptor above 2 and put /dev/null on standard input.
void ownSession(gpointer) {
    ::setsid();
}

bool isTrue(const DesktopEntry::Group& entry, const char* key) {
    return entry.value(QLatin1String(key)) == QLatin1String("true");
}

// The Exec line with each %k replaced by the entry's path, written so that GIO's expansion and
// splitting give the path back: GIO knows no file for an entry handed to it as values. Inside a
// double-quoted argument the path goes in quoted for a shell, as GIO itself puts it there.
QString withEntryPath(const QString& exec, const QString& path) {
    // A shell-quoted text always holds a quote, so quoteArgument always wraps it in double quotes;
    // what stands between them is its form inside a double-quoted argument.
    QString inQuotes = DesktopEntry::quoteArgument(DesktopEntry::shellQuote(path));
    inQuotes = inQuotes.sliced(1, inQuotes.size() - 2);
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            if (code == QLatin1Char('k'))
                text += quoted ? inQuotes : DesktopEntry::quoteArgument(path);
            else
                text.append(c).append(code);
            continue;
        }
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            text.append(c).append(exec[++i]);
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        text += c;
    }
    return text;
}

void setString(GKeyFile* keys, const char* key, const QString& value) {
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, value.toUtf8().constData());
}

} // namespace

namespace DesktopLauncher {

std::optional<QString> launch(const QString& entryPath) {
    const std::optional<DesktopEntry::Group> entry = DesktopEntry::readEntryFile(entryPath);
    if (!entry)
        return QStringLiteral("Its desktop entry is missing or damaged.");
    if (entry->value(QStringLiteral("Type")) != QLatin1String("Application"))
        return QStringLiteral("Its desktop entry is not an application.");
    if (isTrue(*entry, "Hidden"))
        return QStringLiteral("Its desktop entry is hidden.");
    const QString tryExec = entry->value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && DesktopEntry::findProgram(tryExec).isEmpty())
        return QStringLiteral("Its program “%1” is not installed.").arg(tryExec);

    const QString exec = entry->value(QStringLiteral("Exec"));
    const auto arguments = DesktopEntry::splitExec(exec);
    if (!arguments)
        return QStringLiteral("Its desktop entry has no valid command.");
    // GIO starts a missing program without a word, through its own helper.
    if (const DesktopEntry::ExecArgument& program = arguments->front();
        program.size() == 1 && program.front().code.isNull() &&
        DesktopEntry::findProgram(program.front().text).isEmpty())
        return QStringLiteral("Its program “%1” is not installed.").arg(program.front().text);

    // GIO's own terminal list does not know the system's choice, x-terminal-emulator.
    QString command = withEntryPath(exec, entryPath);
    if (isTrue(*entry, "Terminal")) {
        const QString terminal = DesktopEntry::findProgram(QStringLiteral("x-terminal-emulator"));
        if (terminal.isEmpty())
            return QStringLiteral("It runs in a terminal, and no terminal program "
                                  "(x-terminal-emulator) is installed.");
        command = DesktopEntry::quoteArgument(terminal) + QStringLiteral(" -e ") + command;
    }
    QString folder = entry->value(QStringLiteral("Path"));
    if (folder.isEmpty())
        folder = QDir::homePath();
    else if (!QFileInfo(folder).isDir())
        return QStringLiteral("Its working folder “%1” is missing.").arg(folder);

    // Values read once, here: GIO never opens the file, which could have changed meanwhile.
    const QString locale = DesktopEntry::messagesLocale();
    const KeyFile keys(g_key_file_new(), &g_key_file_unref);
    setString(keys.get(), G_KEY_FILE_DESKTOP_KEY_TYPE,
              QStringLiteral(G_KEY_FILE_DESKTOP_TYPE_APPLICATION));
    setString(keys.get(), G_KEY_FILE_DESKTOP_KEY_NAME,
              DesktopEntry::localizedValue(*entry, QStringLiteral("Name"), locale));
    if (const QString icon = DesktopEntry::localizedValue(*entry, QStringLiteral("Icon"), locale);
        !icon.isEmpty())
        setString(keys.get(), G_KEY_FILE_DESKTOP_KEY_ICON, icon);
    setString(keys.get(), G_KEY_FILE_DESKTOP_KEY_EXEC, command);
    setString(keys.get(), G_KEY_FILE_DESKTOP_KEY_PATH, folder);

    GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(keys.get());
    if (!info)
        return QStringLiteral("Its desktop entry has no valid command.");
    GError* error = nullptr;
    const bool started = g_desktop_app_info_launch_uris_as_manager(
        info, nullptr, nullptr, G_SPAWN_SEARCH_PATH, ownSession, nullptr, nullptr, nullptr, &error);
    g_object_unref(info);
    if (started)
        return std::nullopt;
    QString reason = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

} // namespace DesktopLauncher

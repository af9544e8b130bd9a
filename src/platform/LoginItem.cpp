/*
 * Switches starting at login on and off through one autostart entry, whose file is the only state.
 * Registering writes the quoted path of the main executable as Exec; the query splits that line
 * again and compares it with the current path, so an entry for a copy elsewhere counts as off.
 * Unregistering deletes the file.
 */
#include "platform/LoginItem.h"

#include "platform/AppBundle.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString autostartFolder() {
    return DesktopEntry::configHome() + QStringLiteral("/autostart");
}

QString entryPath() {
    return autostartFolder() + QStringLiteral("/com.qorm.corvella.desktop");
}

QString executable() {
    return QDir::cleanPath(QFileInfo(AppBundle::mainExecutable()).absoluteFilePath());
}

// The program an Exec line starts, when it is plain text rather than a field code.
QString execProgram(const QString& exec) {
    const auto arguments = DesktopEntry::splitExec(exec);
    if (!arguments || arguments->front().size() != 1 || !arguments->front().front().code.isNull())
        return {};
    return arguments->front().front().text;
}

} // namespace

namespace LoginItem {

bool isEnabled() {
    const auto entry = DesktopEntry::readGroup(entryPath(), QLatin1String("Desktop Entry"));
    // A missing Hidden or X-GNOME-Autostart-enabled key leaves the entry on; just the exact texts
    // "true" and "false" turn it off.
    return entry && execProgram(entry->value(QStringLiteral("Exec"))) == executable() &&
           entry->value(QStringLiteral("Hidden")) != QLatin1String("true") &&
           entry->value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

std::optional<QString> registerProgram() {
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvella\nExec=") +
        DesktopEntry::escapeValue(DesktopEntry::quoteArgument(executable())) +
        QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    // A failure here shows up as the save file's error.
    QDir().mkpath(autostartFolder());
    // The text replaces the entry only at commit, so a failed write keeps the older entry whole.
    QSaveFile save(entryPath());
    if (!save.open(QIODevice::WriteOnly))
        return save.errorString();
    save.write(entry.toUtf8());
    if (!save.commit())
        return save.errorString();
    return std::nullopt;
}

std::optional<QString> unregisterProgram() {
    const QFileInfo info(entryPath());
    // exists() follows links, so a dangling link is found by isSymLink() alone.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(entryPath());
    if (!file.remove())
        return file.errorString();
    return std::nullopt;
}

} // namespace LoginItem

/*
 * Turns paths and desktop file ids into App values, then answers for name, icon, presence and
 * opening by the kind stored in them. An id is first located on disk and the hit then goes through
 * recognise, so both routes apply the same tests. Later calls on a desktop entry consult its file
 * again instead of relying on that earlier result, since it may have changed or gone since.
 */
#include "platform/Apps.h"

#include "platform/Aliases.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopLauncher.h"
#include "platform/FileIcons.h"
#include "platform/FileSystem.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kEntrySuffix = QStringLiteral(".desktop");

// The extension of a path's name: what follows its last dot, for a name that neither starts nor
// ends with that dot.
QString pathExtension(const QString& path) {
    // Cleaning drops a trailing slash, without which "/x/Foo.app/" would have an empty file name.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and ".app" gives 0, so neither has an extension; nor does "Foo.".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

bool isApplicationEntry(const std::optional<DesktopEntry::Group>& entry) {
    return entry && entry->value(QStringLiteral("Type")) == QLatin1String("Application") &&
           entry->value(QStringLiteral("Hidden")) != QLatin1String("true");
}

// Where the id is below an applications folder: the file of that name, else, for each "-" in it,
// the rest of the id in the subfolder named by what comes before.
QString locateId(const QString& folder, const QString& id) {
    const QFileInfo direct(folder + QLatin1Char('/') + id);
    if (direct.exists() && !direct.isDir())
        return direct.filePath();
    // The search starts at 1 so that a leading dash never yields an empty folder name. For
    // "a-b-c.desktop" the order is a/b-c.desktop, a/b/c.desktop, then a-b/c.desktop.
    for (qsizetype dash = id.indexOf(QLatin1Char('-'), 1); dash > 0;
         dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        const QString part = id.left(dash);
        // These names would search the same folder again or climb out of it.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        const QString subfolder = folder + QLatin1Char('/') + part;
        if (!QFileInfo(subfolder).isDir())
            continue;
        // The recursion ends because each level passes on a shorter id.
        if (QString found = locateId(subfolder, id.mid(dash + 1)); !found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

namespace Apps {

std::optional<App> recognise(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // Links are resolved before the extension is read, so a link named "tool" that points to
    // Foo.app counts as a bundle and is kept under the target's path.
    const QString resolved =
        QDir::cleanPath(Aliases::resolve(QDir::current().absoluteFilePath(path)));
    const QString extension = pathExtension(resolved).toLower();
    if (extension == QLatin1String("app"))
        return App{App::Kind::Bundle, resolved};
    if (extension == QLatin1String("desktop") &&
        isApplicationEntry(DesktopEntry::readEntryFile(resolved)))
        return App{App::Kind::DesktopEntry, resolved};
    return std::nullopt;
}

std::optional<App> findDesktopFileId(const QString& id) {
    // A bare ".desktop" names nothing, and a slash would let the id act as a path.
    if (!id.endsWith(kEntrySuffix) || id.size() == kEntrySuffix.size() ||
        id.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString& folder : DesktopEntry::applicationFolders()) {
        if (const QString found = locateId(folder, id); !found.isEmpty())
            return recognise(found);
    }
    return std::nullopt;
}

QString displayName(const App& app) {
    QString name = FileSystem::displayName(app.path);
    if (app.kind == App::Kind::Bundle) {
        if (name.endsWith(QStringLiteral(".app")))
            name.chop(4);
        return name;
    }
    if (const auto entry = DesktopEntry::readEntryFile(app.path)) {
        const QString localized = DesktopEntry::localizedValue(*entry, QStringLiteral("Name"),
                                                               DesktopEntry::messagesLocale());
        // An unreadable entry or an empty name falls through to the file name.
        if (!localized.isEmpty())
            return localized;
    }
    if (name.endsWith(kEntrySuffix, Qt::CaseInsensitive))
        name.chop(kEntrySuffix.size());
    return name;
}

QImage icon(const App& app, int px) {
    return FileIcons::iconForFile(app.path, px);
}

bool isMissing(const App& app) {
    if (app.kind == App::Kind::Bundle)
        return !FileSystem::exists(app.path);
    const std::optional<DesktopEntry::Group> entry = DesktopEntry::readEntryFile(app.path);
    // An entry that could not be read fails here too, which makes the dereference below valid.
    if (!isApplicationEntry(entry))
        return true;
    const QString tryExec = entry->value(QStringLiteral("TryExec"));
    return !tryExec.isEmpty() && DesktopEntry::findProgram(tryExec).isEmpty();
}

std::optional<QString> open(const App& app) {
    if (app.kind == App::Kind::Bundle)
        return Workspace::openApplication(app.path);
    // A value from launch is the reason for a failure, so nothing means success.
    if (const std::optional<QString> reason = DesktopLauncher::launch(app.path))
        return Workspace::openFailure(displayName(app), *reason);
    return std::nullopt;
}

QStringList openDialogNameFilters() {
    return {QStringLiteral("Applications (*.app *.desktop)")};
}

} // namespace Apps

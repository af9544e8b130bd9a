// Launch Services on a freedesktop host: a registered bundle is a desktop entry in
// $XDG_DATA_HOME/applications, and the handler of a URL scheme is the default application of the
// MIME type "x-scheme-handler/<scheme>" in the mimeapps.list files, read in the freedesktop order
// (user, system, then the applications folders).
#include "platform/LaunchServices.h"

#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/Plist.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <map>

namespace {

const QByteArray kDefaultsGroup("[Default Applications]");
const QLatin1String kBundleKey("X-Corvella-Bundle");

QString applicationsHome() {
    return DesktopEntry::dataHome() + QStringLiteral("/applications");
}

// The mimeapps.list files, most important first.
QStringList mimeappsFiles() {
    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    QStringList folders{DesktopEntry::configHome()};
    folders += DesktopEntry::environmentFolders("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    folders += DesktopEntry::applicationFolders();
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            files.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

// The program and its arguments of an entry's Exec, the program resolved to its path.
std::optional<QStringList> entryCommand(const QHash<QString, QString>& entry,
                                        const QString& entryPath) {
    const auto arguments = DesktopEntry::splitExec(entry.value(QStringLiteral("Exec")));
    if (!arguments)
        return std::nullopt;
    QStringList command;
    for (const DesktopEntry::ExecArgument& argument : *arguments) {
        if (argument.size() == 1 && !argument.front().code.isNull()) {
            const QChar code = argument.front().code;
            const QString icon = entry.value(QStringLiteral("Icon"));
            if (QStringLiteral("uUfF").contains(code))
                command.append(QLatin1Char('%') + QString(code));
            else if (code == QLatin1Char('i') && !icon.isEmpty())
                command << QStringLiteral("--icon") << icon;
            else if (code == QLatin1Char('c'))
                command.append(entry.value(QStringLiteral("Name")));
            else if (code == QLatin1Char('k'))
                command.append(entryPath);
            continue;
        }
        // Inside a longer argument only %c and %k have a text; the rest leave nothing.
        QString text;
        for (const DesktopEntry::ExecPiece& piece : argument) {
            if (piece.code.isNull()) {
                text += piece.text;
                continue;
            }
            QString value;
            if (piece.code == QLatin1Char('c'))
                value = entry.value(QStringLiteral("Name"));
            else if (piece.code == QLatin1Char('k'))
                value = entryPath;
            else
                continue;
            text += piece.quoted ? DesktopEntry::shellQuote(value) : value;
        }
        command.append(text);
    }
    if (command.isEmpty())
        return std::nullopt;
    const QString program = DesktopEntry::findProgram(command.front());
    if (program.isEmpty())
        return std::nullopt;
    command.front() = program;
    return command;
}

// The command of an installed application entry with that desktop file id; the first folder
// that holds the id decides, even when its entry is hidden.
std::optional<QStringList> installedCommand(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString& folder : DesktopEntry::applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + id;
        if (!QFileInfo::exists(path))
            continue;
        const auto entry = DesktopEntry::readGroup(path, QLatin1String("Desktop Entry"));
        if (!entry || entry->value(QStringLiteral("Type")) != QLatin1String("Application") ||
            entry->value(QStringLiteral("Hidden")) == QLatin1String("true"))
            return std::nullopt;
        const QString tryExec = entry->value(QStringLiteral("TryExec"));
        if (!tryExec.isEmpty() && DesktopEntry::findProgram(tryExec).isEmpty())
            return std::nullopt;
        return entryCommand(*entry, path);
    }
    return std::nullopt;
}

// One line of a key file as bytes, its ending ("\n", "\r\n", or none for a last line without
// one) kept apart, so lines we leave alone go back into the file exactly as they were.
struct Line {
    QByteArray text;
    QByteArray ending;
};

QList<Line> splitLines(const QByteArray& bytes) {
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            lines.append({bytes.mid(start), {}});
            break;
        }
        const bool crlf = newline > start && bytes[newline - 1] == '\r';
        lines.append({bytes.mid(start, newline - start - (crlf ? 1 : 0)),
                      crlf ? QByteArray("\r\n") : QByteArray("\n")});
        start = newline + 1;
    }
    return lines;
}

// The desktop ids of a default's value, in order.
QByteArrayList desktopIds(const QByteArray& value) {
    QByteArrayList ids;
    for (const QByteArray& id : value.split(';')) {
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed());
    }
    return ids;
}

// Rewrites the [Default Applications] group of the user's mimeapps.list: sets the given keys
// (one line each) and takes the given desktop ids out of every other default. The file is
// handled as bytes, since other programs write it in encodings of their own: every other line
// stays byte for byte with its own line ending, and the file is only written when something
// changed.
void editDefaults(const std::map<QString, QString>& set, const QStringList& dropIds) {
    const QString path = DesktopEntry::configHome() + QStringLiteral("/mimeapps.list");
    // Rewriting a file that cannot be read (or a FIFO, a folder) would lose its other lines.
    const bool present = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    const std::optional<QByteArray> read = FileSystem::readFile(path);
    if (present && !read)
        return;
    const QByteArray bytes = read.value_or(QByteArray());
    const QList<Line> lines = splitLines(bytes);
    const bool finalNewline = lines.isEmpty() || !lines.last().ending.isEmpty();
    // Lines of ours end as the file's lines already do.
    QByteArray newline = "\n";
    for (const Line& line : lines) {
        if (!line.ending.isEmpty()) {
            newline = line.ending;
            break;
        }
    }
    std::map<QByteArray, QByteArray> wanted;
    for (const auto& [key, value] : set)
        wanted[key.toUtf8()] = value.toUtf8();
    QByteArrayList dropped;
    for (const QString& id : dropIds)
        dropped.append(id.toUtf8());

    QList<Line> out;
    std::map<QByteArray, bool> written;
    qsizetype insertAt = -1;
    bool inGroup = false;
    bool changed = false;
    for (const Line& line : lines) {
        const QByteArray trimmed = line.text.trimmed();
        if (trimmed.startsWith('[')) {
            inGroup = trimmed == kDefaultsGroup;
            out.append(line);
            if (inGroup)
                insertAt = out.size();
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (!inGroup || trimmed.startsWith('#') || equals <= 0) {
            out.append(line);
            continue;
        }
        const QByteArray key = trimmed.left(equals).trimmed();
        const QByteArray value = trimmed.mid(equals + 1).trimmed();
        if (const auto want = wanted.find(key); want != wanted.end()) {
            // A repeated key would shadow nothing; keep one line.
            if (written[key]) {
                changed = true;
                continue;
            }
            written[key] = true;
            // A line that already names just that id stays as it is written.
            if (desktopIds(value) == QByteArrayList{want->second}) {
                out.append(line);
            } else {
                out.append({key + '=' + want->second, line.ending});
                changed = true;
            }
            insertAt = out.size();
            continue;
        }
        QByteArrayList ids = value.split(';');
        ids.removeIf([](const QByteArray& id) { return id.isEmpty(); });
        const qsizetype before = ids.size();
        ids.removeIf([&](const QByteArray& id) { return dropped.contains(id.trimmed()); });
        if (ids.size() == before) {
            out.append(line);
            insertAt = out.size();
            continue;
        }
        changed = true;
        if (!ids.isEmpty()) {
            out.append({key + '=' + ids.join(';') + (value.endsWith(';') ? ";" : ""), line.ending});
            insertAt = out.size();
        }
    }

    QList<Line> missing;
    for (const auto& [key, value] : wanted) {
        if (!written[key])
            missing.append({key + '=' + value, newline});
    }
    if (!missing.isEmpty()) {
        changed = true;
        if (insertAt < 0) {
            if (!out.isEmpty() && !out.last().text.trimmed().isEmpty())
                out.append({{}, newline});
            out.append({kDefaultsGroup, newline});
            insertAt = out.size();
        }
        for (const Line& line : missing)
            out.insert(insertAt++, line);
    }
    if (!changed)
        return;

    QByteArray text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A file that ended without a newline still does; every other line keeps its own ending
        // (or, once no longer last, gets one).
        QByteArray ending = out[i].ending.isEmpty() ? newline : out[i].ending;
        if (i + 1 == out.size() && !finalNewline)
            ending.clear();
        text += out[i].text + ending;
    }
    QDir().mkpath(DesktopEntry::configHome());
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly))
        return;
    save.write(text);
    save.commit();
}

QString cleanBundlePath(const QString& bundlePath) {
    return QDir::cleanPath(QFileInfo(bundlePath).absoluteFilePath());
}

// The URL schemes the bundle claims, lower-cased, each once, in the order of its Info.plist.
QStringList urlSchemes(plist_t info) {
    QStringList schemes;
    const plist_t types = PlistNode::member(info, "CFBundleURLTypes");
    if (!PlistNode::isArray(types))
        return schemes;
    for (uint32_t i = 0; i < plist_array_get_size(types); ++i) {
        const plist_t list =
            PlistNode::member(plist_array_get_item(types, i), "CFBundleURLSchemes");
        if (!PlistNode::isArray(list))
            continue;
        for (uint32_t j = 0; j < plist_array_get_size(list); ++j) {
            const QString scheme =
                PlistNode::string(plist_array_get_item(list, j)).value_or(QString()).toLower();
            static const QString allowed =
                QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789+-.");
            const bool valid = !scheme.isEmpty() && scheme.front().isLetter() &&
                               std::all_of(scheme.begin(), scheme.end(),
                                           [](QChar c) { return allowed.contains(c); });
            if (valid && !schemes.contains(scheme))
                schemes.append(scheme);
        }
    }
    return schemes;
}

// The main category of the desktop's menus for a bundle's LSApplicationCategoryType; empty for
// one without a counterpart.
QString desktopCategory(const QString& type) {
    static const QHash<QString, QString> categories{
        {QStringLiteral("public.app-category.utilities"), QStringLiteral("Utility")},
        {QStringLiteral("public.app-category.developer-tools"), QStringLiteral("Development")},
        {QStringLiteral("public.app-category.education"), QStringLiteral("Education")},
        {QStringLiteral("public.app-category.graphics-design"), QStringLiteral("Graphics")},
        {QStringLiteral("public.app-category.productivity"), QStringLiteral("Office")},
        {QStringLiteral("public.app-category.games"), QStringLiteral("Game")}};
    return categories.value(type);
}

// The PNG beside the bundle's icon file (CFBundleIconFile, with or without its ".icns"), the
// picture a desktop can show; empty when there is none inside Contents/Resources.
QString iconPicture(const QString& bundle, const QString& iconFile) {
    QString name = iconFile;
    if (name.endsWith(QLatin1String(".icns")))
        name.chop(5);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    const QString path =
        bundle + QStringLiteral("/Contents/Resources/") + name + QStringLiteral(".png");
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

namespace LaunchServices {

void registerBundle(const QString& bundlePath) {
    const QString bundle = cleanBundlePath(bundlePath);
    const std::optional<Plist> info =
        Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info || !PlistNode::isDictionary(info->get()))
        return;
    const QString identifier =
        PlistNode::string(PlistNode::member(info->get(), "CFBundleIdentifier")).value_or(QString());
    const QString executableName =
        PlistNode::string(PlistNode::member(info->get(), "CFBundleExecutable")).value_or(QString());
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')) ||
        identifier.startsWith(QLatin1Char('.')) || executableName.isEmpty())
        return;
    // The executable must stay inside the bundle.
    const QString macOS = bundle + QStringLiteral("/Contents/MacOS/");
    const QString executable = QDir::cleanPath(macOS + executableName);
    if (!executable.startsWith(macOS))
        return;
    QString name = PlistNode::string(PlistNode::member(info->get(), "CFBundleDisplayName"))
                       .value_or(QString());
    if (name.isEmpty())
        name =
            PlistNode::string(PlistNode::member(info->get(), "CFBundleName")).value_or(QString());
    if (name.isEmpty())
        name = QFileInfo(bundle).completeBaseName();
    const QStringList schemes = urlSchemes(info->get());
    const auto text = [&info](const char* key) {
        return PlistNode::string(PlistNode::member(info->get(), key)).value_or(QString());
    };
    const QString comment = text("CVDesktopComment");

    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\n");
    entry += QStringLiteral("Name=") + DesktopEntry::escapeValue(name) + QLatin1Char('\n');
    const QString quotedExecutable =
        DesktopEntry::escapeValue(DesktopEntry::quoteArgument(executable));
    if (comment.isEmpty()) {
        // Only a scheme handler: kept out of the desktop's app list.
        entry += QStringLiteral("NoDisplay=true\n");
        entry += QStringLiteral("Exec=") + quotedExecutable + QStringLiteral(" %U\n");
    } else {
        // An app of the desktop, started as the Dock starts the bundle: in the bundle's folder,
        // dropped files as its arguments.
        entry +=
            QStringLiteral("Comment=") + DesktopEntry::escapeValue(comment) + QLatin1Char('\n');
        const QString picture = iconPicture(bundle, text("CFBundleIconFile"));
        if (!picture.isEmpty())
            entry +=
                QStringLiteral("Icon=") + DesktopEntry::escapeValue(picture) + QLatin1Char('\n');
        entry += QStringLiteral("Exec=") + quotedExecutable + QStringLiteral(" %F\n");
        entry += QStringLiteral("Path=") + DesktopEntry::escapeValue(bundle) + QLatin1Char('\n');
        const QString category = desktopCategory(text("LSApplicationCategoryType"));
        if (!category.isEmpty())
            entry += QStringLiteral("Categories=") + category + QStringLiteral(";\n");
    }
    entry += kBundleKey + QLatin1Char('=') + DesktopEntry::escapeValue(bundle) + QLatin1Char('\n');
    if (!schemes.isEmpty()) {
        entry += QStringLiteral("MimeType=");
        for (const QString& scheme : schemes)
            entry += QStringLiteral("x-scheme-handler/") + scheme + QLatin1Char(';');
        entry += QLatin1Char('\n');
    }

    const QString id = identifier + QStringLiteral(".desktop");
    QDir().mkpath(applicationsHome());
    QSaveFile save(applicationsHome() + QLatin1Char('/') + id);
    if (!save.open(QIODevice::WriteOnly))
        return;
    save.write(entry.toUtf8());
    if (!save.commit())
        return;

    std::map<QString, QString> defaults;
    for (const QString& scheme : schemes)
        defaults[QStringLiteral("x-scheme-handler/") + scheme] = id;
    if (!defaults.empty())
        editDefaults(defaults, {});
}

void unregisterBundle(const QString& bundlePath) {
    const QString bundle = cleanBundlePath(bundlePath);
    QStringList ids;
    QDirIterator entries(applicationsHome(), {QStringLiteral("*.desktop")}, QDir::Files);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const auto entry = DesktopEntry::readGroup(path, QLatin1String("Desktop Entry"));
        if (entry && entry->value(kBundleKey) == bundle && QFile::remove(path))
            ids.append(entries.fileName());
    }
    if (!ids.isEmpty())
        editDefaults({}, ids);
}

std::optional<QStringList> handlerForScheme(const QString& scheme) {
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    for (const QString& list : mimeappsFiles()) {
        const auto defaults = DesktopEntry::readGroup(list, QLatin1String("Default Applications"));
        if (!defaults)
            continue;
        for (const QString& id :
             defaults->value(mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (auto command = installedCommand(id.trimmed()))
                return command;
        }
    }
    return std::nullopt;
}

} // namespace LaunchServices

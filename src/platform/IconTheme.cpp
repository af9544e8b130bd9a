/*
 * Turns an icon name and a pixel size into a file, and that file into an image. A lookup strips a
 * known ending, walks the user's theme and its parents, then hicolor, and at last looks for loose
 * files in the fallback folders. For each theme, the parsed index gives the folders and their
 * sizes, while a listing per base folder tells which icon files are there, so that choosing a size
 * needs no disk query per candidate. Both are kept in process-wide caches behind their own mutexes
 * and are checked against file stamps at each use. Their entries are shared, constant objects, so
 * a thread can go on using one that another thread has just replaced.
 */
#include "platform/IconTheme.h"

#include "platform/DesktopEntry.h"
#include "platform/FileStamp.h"
#include "platform/FileSystem.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// The order is a preference: when one folder holds the same icon in several formats, png wins over
// svg, and svg over xpm.
const QStringList kExtensions = {QStringLiteral("png"), QStringLiteral("svg"),
                                 QStringLiteral("xpm")};
constexpr qint64 kMaxIndexBytes = 1024 * 1024;
constexpr qint64 kMaxIconBytes = 16 * 1024 * 1024;

// One folder of a theme and the sizes its icons are drawn for.
struct ThemeFolder {
    enum class Type { Fixed, Scalable, Threshold };
    QString name;
    Type type = Type::Threshold;
    int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;

    // Sizes are asked in pixels, at scale 1.
    bool matches(int px) const {
        // A scaled folder is never an exact match, but it can still be the nearest: size 16 at
        // scale 2 has distance 0 from 32 pixels.
        if (scale != 1)
            return false;
        switch (type) {
        case Type::Fixed:
            return px == size;
        case Type::Scalable:
            return minSize <= px && px <= maxSize;
        case Type::Threshold:
            return size - threshold <= px && px <= size + threshold;
        }
        return false;
    }

    // How many pixels `px` lies outside the range the folder serves, 0 inside it. Unlike
    // matches(), this counts the scale. A Threshold folder of size 48 with threshold 2 covers 46
    // to 50, so 32 gives 14 and 51 gives 1; a Fixed folder of size 24 at scale 2 covers just 48.
    int distance(int px) const {
        int low = size * scale, high = size * scale;
        if (type == Type::Scalable) {
            low = minSize * scale;
            high = maxSize * scale;
        } else if (type == Type::Threshold) {
            low = (size - threshold) * scale;
            high = (size + threshold) * scale;
        }
        return px < low ? low - px : px > high ? px - high : 0;
    }
};

// The folders keep the order of the index, which decides between equally good sizes in
// lookupIcon().
struct Theme {
    QStringList inherits;
    QList<ThemeFolder> folders;
};

QStringList listValue(const DesktopEntry::Group& group, const QString& key) {
    QStringList items;
    for (const QString& item : group.value(key).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    }
    return items;
}

// The fallback stands in for a missing key as well as for text that is not a whole number.
int intValue(const DesktopEntry::Group& group, const QString& key, int fallback) {
    bool ok = false;
    const int value = group.value(key).toInt(&ok);
    return ok ? value : fallback;
}

// Null when the index cannot be read or lacks its main group. A folder with an unusable entry is
// left out without rejecting the rest of the theme.
std::shared_ptr<const Theme> parseTheme(const QString& indexPath) {
    const auto groups = DesktopEntry::readKeyFile(indexPath, kMaxIndexBytes);
    if (!groups || !groups->contains(QStringLiteral("Icon Theme")))
        return nullptr;
    const DesktopEntry::Group main = groups->value(QStringLiteral("Icon Theme"));
    auto theme = std::make_shared<Theme>();
    theme->inherits = listValue(main, QStringLiteral("Inherits"));
    const QStringList names = listValue(main, QStringLiteral("Directories")) +
                              listValue(main, QStringLiteral("ScaledDirectories"));
    for (const QString& name : names) {
        const DesktopEntry::Group group = groups->value(name);
        ThemeFolder folder;
        folder.name = name;
        folder.size = intValue(group, QStringLiteral("Size"), 0);
        // A folder named in the list but without a group of its own ends up with size 0 and is
        // dropped here. A ".." part would lead the lookup out of the theme's folder.
        if (folder.size <= 0 || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            continue;
        folder.scale = std::max(1, intValue(group, QStringLiteral("Scale"), 1));
        const QString type = group.value(QStringLiteral("Type"));
        // A missing or unknown type stays Threshold, the default of the struct.
        if (type == QLatin1String("Fixed"))
            folder.type = ThemeFolder::Type::Fixed;
        else if (type == QLatin1String("Scalable"))
            folder.type = ThemeFolder::Type::Scalable;
        // Without limits of its own, a Scalable folder covers its nominal size alone.
        folder.minSize = intValue(group, QStringLiteral("MinSize"), folder.size);
        folder.maxSize = intValue(group, QStringLiteral("MaxSize"), folder.size);
        folder.threshold = intValue(group, QStringLiteral("Threshold"), 2);
        theme->folders.append(folder);
    }
    return theme;
}

// A theme's index is read again only when the file changed.
std::shared_ptr<const Theme> cachedTheme(const QString& indexPath) {
    static QMutex lock;
    static QHash<QString, std::pair<FileStamp, std::shared_ptr<const Theme>>> cache;
    // Taken before parsing: if the file changes meanwhile, the entry carries the older stamp and
    // the next lookup parses again.
    const FileStamp stamp = FileStamp::of(indexPath);
    {
        const QMutexLocker locker(&lock);
        const auto found = cache.constFind(indexPath);
        if (found != cache.constEnd() && found->first == stamp)
            return found->second;
    }
    // Parsed without the lock, so a slow disk does not hold up other threads; two may parse the
    // same index, and the later insert stays. A null result is cached too, so a broken index is
    // not parsed again until it changes.
    std::shared_ptr<const Theme> theme = parseTheme(indexPath);
    const QMutexLocker locker(&lock);
    cache.insert(indexPath, {stamp, theme});
    return theme;
}

// Names are pasted into paths, so each must be a single path component. This covers icon names and
// also theme names, which may come from another theme's Inherits list.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// A theme is the first index.theme of that name among the base folders.
std::shared_ptr<const Theme> themeNamed(const QString& name, const QStringList& bases) {
    if (!isPlainName(name))
        return nullptr;
    for (const QString& base : bases) {
        const QString index = base + QLatin1Char('/') + name + QStringLiteral("/index.theme");
        // The first index found settles it: if it cannot be parsed, the theme counts as missing
        // and later base folders are not tried.
        if (QFileInfo(index).isFile())
            return cachedTheme(index);
    }
    return nullptr;
}

QString fileWithExtension(const QString& folder, const QString& icon) {
    for (const QString& extension : kExtensions) {
        const QString file = folder + QLatin1Char('/') + icon + QLatin1Char('.') + extension;
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

// What a theme's folders under one base folder hold, kept between lookups: a theme names hundreds
// of folders, few of which are there. It is current while every folder it looked at has its
// stamp: an icon added or removed changes its folder's, and a folder made anew changes the stamp
// of the nearest one above it that was there.
struct Listing {
    QString root;
    // Compared by pointer in listing(): a reparsed index is a new object and makes the listing
    // stale. Holding it here also keeps its address from being reused by a later theme.
    std::shared_ptr<const Theme> theme;
    // Stamps by full path, for the root and the parent folders on the way as well as the folders
    // that hold icons.
    QHash<QString, FileStamp> folders;
    // File names by theme folder, for the folders that are there.
    QHash<QString, QSet<QString>> icons;

    bool current() const {
        for (auto it = folders.constBegin(); it != folders.constEnd(); ++it) {
            if (FileStamp::of(it.key()) != it.value())
                return false;
        }
        return true;
    }
};

std::shared_ptr<const Listing> listFolders(const QString& root,
                                           const std::shared_ptr<const Theme>& theme) {
    auto listing = std::make_shared<Listing>();
    listing->root = root;
    listing->theme = theme;
    // The root is stamped even if nothing below it exists, so that a first subfolder made later is
    // noticed.
    listing->folders.insert(root, FileStamp::of(root));
    QSet<QString> absent;
    for (const ThemeFolder& folder : theme->folders) {
        QString path = root;
        bool present = true;
        // Walks down part by part: "48x48/apps" checks and stamps "48x48", then "48x48/apps". If
        // "48x48" is missing, it is remembered as absent, and "48x48/places" stops there without
        // asking the disk again.
        for (const QString& part : folder.name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            path += QLatin1Char('/') + part;
            if (listing->folders.contains(path))
                continue;
            if (absent.contains(path) || !QFileInfo(path).isDir()) {
                absent.insert(path);
                present = false;
                break;
            }
            // Stamped before its names are read below, so a file added in between is not hidden
            // behind a newer stamp.
            listing->folders.insert(path, FileStamp::of(path));
        }
        if (present && !listing->icons.contains(folder.name)) {
            const QStringList names = QDir(path).entryList(QDir::Files | QDir::Hidden);
            listing->icons.insert(folder.name, QSet<QString>(names.begin(), names.end()));
        }
    }
    return listing;
}

std::shared_ptr<const Listing> listing(const QString& root,
                                       const std::shared_ptr<const Theme>& theme) {
    static QMutex lock;
    static QHash<QString, std::shared_ptr<const Listing>> cache;
    std::shared_ptr<const Listing> cached;
    {
        const QMutexLocker locker(&lock);
        cached = cache.value(root);
    }
    // Checking the stamps touches the disk, so it happens outside the lock, on a shared pointer
    // that stays valid if another thread replaces the entry.
    if (cached && cached->theme == theme && cached->current())
        return cached;
    std::shared_ptr<const Listing> fresh = listFolders(root, theme);
    const QMutexLocker locker(&lock);
    cache.insert(root, fresh);
    return fresh;
}

// A folder whose size matches first, in the theme's order; else the nearest size, the first of
// equals.
QString lookupIcon(const QString& icon, int px, const QString& themeName,
                   const std::shared_ptr<const Theme>& theme, const QStringList& bases) {
    // In the order of the base folders, so for one theme folder the more important base wins.
    QList<std::shared_ptr<const Listing>> listings;
    for (const QString& base : bases) {
        const QString root = base + QLatin1Char('/') + themeName;
        if (QFileInfo(root).isDir())
            listings.append(listing(root, theme));
    }
    QString closest;
    int best = INT_MAX;
    for (const ThemeFolder& folder : theme->folders) {
        const bool exact = folder.matches(px);
        const int distance = folder.distance(px);
        // An exact folder is looked into even when a scaled one has already brought `best` down to
        // 0.
        if (!exact && distance >= best)
            continue;
        for (const std::shared_ptr<const Listing>& listed : std::as_const(listings)) {
            const auto names = listed->icons.constFind(folder.name);
            if (names == listed->icons.constEnd())
                continue;
            const auto extension =
                std::find_if(kExtensions.begin(), kExtensions.end(), [&](const QString& suffix) {
                    return names->contains(icon + QLatin1Char('.') + suffix);
                });
            if (extension == kExtensions.end())
                continue;
            const QString file = listed->root + QLatin1Char('/') + folder.name + QLatin1Char('/') +
                                 icon + QLatin1Char('.') + *extension;
            if (exact)
                return file;
            // Updated only once the icon is really found, so a nearer folder without it does not
            // shut out a farther one that has it. For 32 pixels, a hit in a Fixed 24 sets 8; a
            // Fixed 48, at 16, is then skipped, while a later Fixed 32 still returns at once.
            best = distance;
            closest = file;
            break;
        }
    }
    return closest;
}

QStringList fallbackFolders() {
    QStringList folders = IconTheme::baseFolders();
    for (const QString& dir : DesktopEntry::dataDirs())
        folders.append(dir + QStringLiteral("/pixmaps"));
    const QString pixmaps = QStringLiteral("/usr/share/pixmaps");
    // One of the data folders is often /usr/share, which has already added this path.
    if (!folders.contains(pixmaps))
        folders.append(pixmaps);
    return folders;
}

// The image in `bytes`, an SVG drawn at px × px (aspect kept).
QImage read(const QByteArray& bytes, const QByteArray& suffix, int px, bool guess) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, suffix);
    reader.setAutoDetectImageFormat(guess);
    const QByteArray format = reader.format();
    if (format == "svg" || format == "svgz") {
        const QSize natural = reader.size();
        // An SVG of 100 × 40 asked for at 48 is drawn at 48 × 19. A very flat one, 1000 × 4, would
        // round to a height of 0, hence the minimum of 1. With no usable size of its own it fills
        // the square.
        reader.setScaledSize(natural.isEmpty()
                                 ? QSize(px, px)
                                 : natural.scaled(px, px, Qt::KeepAspectRatio).expandedTo({1, 1}));
    }
    return reader.read();
}

} // namespace

namespace IconTheme {

QString userTheme() {
    static QMutex lock;
    static QString lastSeen;
    const QCoreApplication* app = QCoreApplication::instance();
    // Without a GUI application, or on another thread, Qt is not asked and the remembered name is
    // used. Until the GUI thread has called this once, there is no name to give, and find() goes
    // on to hicolor.
    if (qobject_cast<const QGuiApplication*>(app) && QThread::currentThread() == app->thread()) {
        const QString name = QIcon::themeName();
        const QMutexLocker locker(&lock);
        lastSeen = name;
        return name;
    }
    const QMutexLocker locker(&lock);
    return lastSeen;
}

QStringList baseFolders() {
    QStringList folders{QDir::homePath() + QStringLiteral("/.icons"),
                        DesktopEntry::dataHome() + QStringLiteral("/icons")};
    for (const QString& dir : DesktopEntry::dataDirs())
        folders.append(dir + QStringLiteral("/icons"));
    return folders;
}

QString find(const QString& name, int px) {
    QString icon = name;
    for (const QString& extension : kExtensions) {
        // The extensions are added again when files are looked for, so "editor.png" would
        // otherwise be sought as "editor.png.png". Only one ending is dropped, and other dots
        // stay: "org.example.Editor" is left whole.
        if (icon.endsWith(QLatin1Char('.') + extension)) {
            icon.chop(extension.size() + 1);
            break;
        }
    }
    if (!isPlainName(icon) || px <= 0)
        return {};
    const QStringList bases = baseFolders();
    // Shared by both starting themes: it ends cycles in Inherits, and hicolor is not searched
    // twice when the user's theme inherits it.
    QSet<QString> visited;
    // The theme, then what it inherits, depth first; each theme once.
    const auto search = [&](const auto& self, const QString& themeName) -> QString {
        if (visited.contains(themeName))
            return {};
        visited.insert(themeName);
        const std::shared_ptr<const Theme> theme = themeNamed(themeName, bases);
        if (!theme)
            return {};
        // Any size in this theme comes before an exact size in a parent, which keeps the icons in
        // one style.
        if (QString file = lookupIcon(icon, px, themeName, theme, bases); !file.isEmpty())
            return file;
        for (const QString& parent : theme->inherits) {
            if (QString file = self(self, parent); !file.isEmpty())
                return file;
        }
        return {};
    };
    for (const QString& themeName : {userTheme(), QStringLiteral("hicolor")}) {
        if (QString file = search(search, themeName); !file.isEmpty())
            return file;
    }
    for (const QString& folder : fallbackFolders()) {
        if (QString file = fileWithExtension(folder, icon); !file.isEmpty())
            return file;
    }
    return {};
}

QImage load(const QString& icon, int px) {
    if (icon.isEmpty() || px <= 0)
        return {};
    // An absolute path is taken as it is; if it cannot be read, no theme is searched in its place.
    const QString file = QDir::isAbsolutePath(icon) ? icon : find(icon, px);
    const std::optional<QByteArray> bytes =
        file.isEmpty() ? std::nullopt : FileSystem::readFile(file, kMaxIconBytes);
    if (!bytes)
        return {};
    // Lower case, because the suffix is compared with and passed on as a format name: "LOGO.SVG"
    // becomes "svg".
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    // Read as its name says first: guessing loads every image-format plugin to ask each, and
    // the program would keep them all. A file named for another format is guessed after.
    QImage image = read(*bytes, suffix, px, false);
    return image.isNull() ? read(*bytes, suffix, px, true) : image;
}

} // namespace IconTheme

#include "dock/PlankDock.h"

#include "platform/Apps.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopSettings.h"
#include "platform/DockWindows.h"
#include "platform/FileSystem.h"
#include "platform/PlankService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

const QString kOwnPrefix = QStringLiteral("com.qorm.corvella");
const QString kNewGroupID = QStringLiteral("com.qorm.corvella.newgroup");
const QString kItemSuffix = QStringLiteral(".dockitem");
const QString kSchema = QStringLiteral("net.launchpad.plank.dock.settings");
constexpr qint64 kMaxItemBytes = 64 * 1024;
constexpr int kShowDelayMs = 300;
// How long the nudge waits for Plank to notice a new item file.
constexpr int kNoticeWaitMs = 1000;

QString entryPath(const QString& bundleID) {
    return DesktopEntry::dataHome() + QStringLiteral("/applications/") + bundleID +
           QStringLiteral(".desktop");
}

QString uriOf(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The local path of a file URI, or nothing for anything else.
std::optional<QString> pathOfUri(const QString& uri) {
    if (!uri.startsWith(QLatin1String("file://")))
        return std::nullopt;
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return QDir::cleanPath(path);
}

QByteArray itemBytes(const QString& launcherPath) {
    return "[PlankDockItemPreferences]\nLauncher=" +
           DesktopEntry::escapeValue(uriOf(launcherPath)).toUtf8() + '\n';
}

// Whether the path (links followed) stays inside the folder, both taken as they really are.
bool inside(const QString& path, const QString& folder) {
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString base = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !base.isEmpty() &&
           (real == base || real.startsWith(base + QLatin1Char('/')));
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

// One sound item file: a key file with a file URI as its launcher.
struct PlankDock::Item {
    QString name;
    QString launcherUri;
    QString launcherPath;

    // Corvella's tiles pin a bundle's entry in the data home's applications folder.
    std::optional<QString> ownBundleID() const {
        const QFileInfo launcher(launcherPath);
        if (!launcher.fileName().startsWith(kOwnPrefix) ||
            !launcher.fileName().endsWith(QLatin1String(".desktop")))
            return std::nullopt;
        return launcher.completeBaseName();
    }
    // The bundle's tile: it names the bundle's entry, or it is the bundle's file and names an
    // entry of the bundle's name elsewhere (a data home that moved).
    bool isTileOf(const QString& bundleID) const {
        return launcherPath == entryPath(bundleID) ||
               (name == bundleID + kItemSuffix && ownBundleID() == bundleID);
    }
};

PlankDock::PlankDock(QString name) : dock(std::move(name)) {}

PlankDock::~PlankDock() = default;

QString PlankDock::launchersFolder() const {
    if (dock.isEmpty() || dock.contains(QLatin1Char('/')) || dock == QLatin1String(".") ||
        dock == QLatin1String(".."))
        return {};
    const QString config = DesktopEntry::configHome();
    QString folder = config;
    for (const QString& part : {QStringLiteral("plank"), dock, QStringLiteral("launchers")}) {
        folder += QLatin1Char('/') + part;
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink())
            continue;
        // What is there must be a folder inside the config home, links and all.
        if (!info.isDir() || !inside(folder, config))
            return {};
    }
    return folder;
}

QList<PlankDock::Item> PlankDock::items() const {
    QList<Item> found;
    const QString folder = launchersFolder();
    if (folder.isEmpty())
        return found;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*") + kItemSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const auto groups =
            DesktopEntry::readKeyFile(folder + QLatin1Char('/') + name, kMaxItemBytes);
        if (!groups)
            continue;
        const auto group = groups->constFind(QStringLiteral("PlankDockItemPreferences"));
        if (group == groups->constEnd())
            continue;
        const QString uri = group->value(QStringLiteral("Launcher"));
        const auto path = pathOfUri(uri);
        if (!path)
            continue;
        found.append(Item{name, uri, *path});
    }
    return found;
}

std::optional<QStringList> PlankDock::storedOrder() const {
    return DesktopSettings::stringList(
        {kSchema, QStringLiteral("dock-items"),
         QStringLiteral("/net/launchpad/plank/docks/") + dock + QLatin1Char('/')});
}

void PlankDock::writeOrder(const QStringList& order) {
    if (DesktopSettings::setStringList(
            {kSchema, QStringLiteral("dock-items"),
             QStringLiteral("/net/launchpad/plank/docks/") + dock + QLatin1Char('/')},
            order))
        wantedOrder = order;
}

namespace {

// The items in the dock's order: those the setting lists, then the others by file name.
template <typename T> QList<T> ordered(QList<T> items, const QStringList& order) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const qsizetype ia = order.indexOf(a.name), ib = order.indexOf(b.name);
        if ((ia < 0) != (ib < 0))
            return ia >= 0;
        return ia >= 0 && ia < ib;
    });
    return items;
}

} // namespace

bool PlankDock::contains(const QString& bundleID) const {
    const QList<Item> all = items();
    return std::any_of(all.begin(), all.end(),
                       [&](const Item& item) { return item.isTileOf(bundleID); });
}

QSet<QString> PlankDock::held(const QStringList& bundleIDs) const {
    const QSet<QString> asked(bundleIDs.begin(), bundleIDs.end());
    const QString entries = DesktopEntry::dataHome() + QStringLiteral("/applications/");
    const QString entrySuffix = QStringLiteral(".desktop");
    QSet<QString> found;
    // Each item is the tile of at most two bundles (isTileOf's two ways): the one whose entry it
    // names, and the one its file is named after.
    for (const Item& item : items()) {
        const QString& launcher = item.launcherPath;
        if (launcher.startsWith(entries) && launcher.endsWith(entrySuffix)) {
            const QString named =
                launcher.mid(entries.size(), launcher.size() - entries.size() - entrySuffix.size());
            if (asked.contains(named) && launcher == entryPath(named))
                found.insert(named);
        }
        if (item.name.endsWith(kItemSuffix)) {
            const QString own = item.name.chopped(kItemSuffix.size());
            if (asked.contains(own) && item.isTileOf(own))
                found.insert(own);
        }
    }
    return found;
}

void PlankDock::insert(const DockTile& tile, const std::optional<QString>& before) {
    const QString folder = launchersFolder();
    if (folder.isEmpty())
        return;
    const QString name = tile.bundleID + kItemSuffix;
    const QString file = folder + QLatin1Char('/') + name;
    const QList<Item> all = items();
    const auto same =
        std::find_if(all.begin(), all.end(), [&](const Item& item) { return item.name == name; });
    // A file of that name that is not the bundle's tile (damaged, or someone else's) stays.
    if (same == all.end() && QFileInfo(file).isSymLink())
        return;
    if (same == all.end() && QFileInfo::exists(file))
        return;
    if (same != all.end() && !same->isTileOf(tile.bundleID))
        return;
    if (!QDir().mkpath(folder) || launchersFolder().isEmpty())
        return;

    // Other items of the bundle give way to this one.
    QStringList gone;
    for (const Item& item : all) {
        if (item.name != name && item.isTileOf(tile.bundleID) &&
            QFile::remove(folder + QLatin1Char('/') + item.name))
            gone.append(item.name);
    }
    const QByteArray bytes = itemBytes(entryPath(tile.bundleID));
    if (same == all.end() || same->launcherPath != entryPath(tile.bundleID) ||
        FileSystem::readFile(file, kMaxItemBytes).value_or(QByteArray()) != bytes) {
        if (!writeFile(file, bytes))
            return;
    }

    const auto stored = storedOrder();
    if (!stored)
        return;
    QStringList order = *stored;
    QStringList unlisted;
    for (const Item& item : all) {
        if (!order.contains(item.name))
            unlisted.append(item.name);
    }
    order += unlisted;
    order.removeAll(name);
    for (const QString& old : gone)
        order.removeAll(old);
    qsizetype position = order.size();
    if (before) {
        for (const Item& item : all) {
            if (item.isTileOf(*before) && order.contains(item.name)) {
                position = order.indexOf(item.name);
                break;
            }
        }
    }
    order.insert(position, name);
    // A running Plank may already show the order written before differently; the nudge looks.
    if (order != *stored)
        writeOrder(order);
    else
        wantedOrder = order;
}

bool PlankDock::refresh(const QList<DockTile>& tiles) {
    const QString folder = launchersFolder();
    if (folder.isEmpty())
        return false;
    bool changed = false;
    const QList<Item> all = items();
    for (const DockTile& tile : tiles) {
        for (const Item& item : all) {
            if (!item.isTileOf(tile.bundleID))
                continue;
            // Plank takes the label and the icon from the entry itself.
            const QByteArray bytes = itemBytes(entryPath(tile.bundleID));
            const QString file = folder + QLatin1Char('/') + item.name;
            if (item.launcherPath != entryPath(tile.bundleID) && writeFile(file, bytes))
                changed = true;
        }
    }
    return changed;
}

namespace {

// Takes the items out: their files, then their names from the order in one write.
int removeItems(const QString& folder, const QStringList& names,
                const std::function<std::optional<QStringList>()>& stored,
                const std::function<void(const QStringList&)>& write) {
    QStringList gone;
    for (const QString& name : names) {
        if (QFile::remove(folder + QLatin1Char('/') + name))
            gone.append(name);
    }
    if (gone.isEmpty())
        return 0;
    if (const auto order = stored()) {
        QStringList kept = *order;
        for (const QString& name : gone)
            kept.removeAll(name);
        if (kept != *order)
            write(kept);
    }
    return int(gone.size());
}

} // namespace

bool PlankDock::remove(const QString& bundleID) {
    const QString folder = launchersFolder();
    if (folder.isEmpty())
        return false;
    QStringList names;
    for (const Item& item : items()) {
        if (item.isTileOf(bundleID))
            names.append(item.name);
    }
    return removeItems(
               folder, names, [this] { return storedOrder(); },
               [this](const QStringList& order) { writeOrder(order); }) > 0;
}

int PlankDock::removeApps(const QSet<QString>& paths) {
    const QString folder = launchersFolder();
    if (folder.isEmpty())
        return 0;
    QStringList names;
    for (const Item& item : items()) {
        if (item.ownBundleID())
            continue;
        const std::optional<App> app = Apps::recognise(item.launcherPath);
        if (app && paths.contains(app->path))
            names.append(item.name);
    }
    return removeItems(
        folder, names, [this] { return storedOrder(); },
        [this](const QStringList& order) { writeOrder(order); });
}

QList<DockApp> PlankDock::pinnedApps() const {
    QList<DockApp> apps;
    for (const Item& item : ordered(items(), storedOrder().value_or(QStringList()))) {
        if (item.ownBundleID())
            continue;
        if (const std::optional<App> app = Apps::recognise(item.launcherPath))
            apps.append(DockApp{app->path, Apps::displayName(*app)});
    }
    return apps;
}

void PlankDock::showChanges() {
    if (!showTimer) {
        showTimer = std::make_unique<QTimer>();
        showTimer->setSingleShot(true);
        QObject::connect(showTimer.get(), &QTimer::timeout, [this] { showChangesNow(); });
    }
    showTimer->start(kShowDelayMs);
}

// A running Plank shows a new item at its end and cannot be told an order; the + tile is taken
// out and put back so that it follows the tiles written before it, and the order is written once
// more, as Plank rewrites it from what it shows.
void PlankDock::showChangesNow() {
    if (showTimer)
        showTimer->stop();
    const std::optional<QStringList> wanted = std::exchange(wantedOrder, std::nullopt);
    if (!wanted || launchersFolder().isEmpty())
        return;
    const QList<Item> all = items();
    const auto plus = std::find_if(all.begin(), all.end(),
                                   [](const Item& item) { return item.isTileOf(kNewGroupID); });
    if (plus == all.end() || !wanted->contains(plus->name))
        return;
    // Corvella's tiles the order puts before the + tile.
    QStringList ahead;
    for (const Item& item : all) {
        if (item.name != plus->name && item.ownBundleID() && wanted->indexOf(item.name) >= 0 &&
            wanted->indexOf(item.name) < wanted->indexOf(plus->name))
            ahead.append(item.launcherPath);
    }
    std::optional<QStringList> shown = PlankService::persistentApplications(dock);
    if (!shown)
        return;
    const auto paths = [](const QStringList& uris) {
        QStringList result;
        for (const QString& uri : uris)
            result.append(pathOfUri(uri).value_or(QString()));
        return result;
    };
    // A new file is noticed by Plank a moment after it is written.
    const QDeadlineTimer deadline(kNoticeWaitMs);
    while (!std::all_of(ahead.begin(), ahead.end(), [&](const QString& path) {
        return paths(*shown).contains(path);
    }) && !deadline.hasExpired()) {
        QThread::msleep(20);
        shown = PlankService::persistentApplications(dock);
        if (!shown)
            return;
    }
    const QStringList shownPaths = paths(*shown);
    const qsizetype plusAt = shownPaths.indexOf(plus->launcherPath);
    const bool behind = std::any_of(ahead.begin(), ahead.end(), [&](const QString& path) {
        return shownPaths.indexOf(path) > plusAt;
    });
    if (plusAt >= 0 && behind) {
        PlankService::remove(dock, plus->launcherUri);
        PlankService::add(dock, plus->launcherUri);
        // Plank writes the item file anew; ours is the same, written again should it differ.
        const QString file = launchersFolder() + QLatin1Char('/') + plus->name;
        const QByteArray bytes = itemBytes(entryPath(kNewGroupID));
        if (QFileInfo(file).fileName() == plus->name &&
            FileSystem::readFile(file, kMaxItemBytes).value_or(QByteArray()) != bytes)
            writeFile(file, bytes);
    }
    writeOrder(*wanted);
    wantedOrder.reset();
}

DockGeometry PlankDock::geometry() const {
    const QString path = QStringLiteral("/net/launchpad/plank/docks/") + dock + QLatin1Char('/');
    const auto key = [&](const char* name) {
        return DesktopSettings::Key{kSchema, QString::fromLatin1(name), path};
    };
    DockGeometry geometry;
    geometry.orientation =
        DesktopSettings::string(key("position")).value_or(QStringLiteral("bottom"));
    const int iconSize = DesktopSettings::integer(key("icon-size")).value_or(48);
    geometry.tileSize = iconSize;
    geometry.magnification = DesktopSettings::boolean(key("zoom-enabled")).value_or(false);
    geometry.largeSize =
        iconSize * DesktopSettings::integer(key("zoom-percent")).value_or(150) / 100.0;
    geometry.autohide =
        DesktopSettings::string(key("hide-mode")).value_or(QStringLiteral("intelligent")) !=
        QLatin1String("none");
    if (const auto window = DockWindows::largestOf(QStringLiteral("plank")))
        geometry.window = window->frame;
    return geometry;
}

std::optional<Point> PlankDock::iconCentre(const QString& bundleID) const {
    const QList<Item> all = items();
    const auto tile = std::find_if(all.begin(), all.end(),
                                   [&](const Item& item) { return item.isTileOf(bundleID); });
    if (tile == all.end())
        return std::nullopt;
    const auto hover = PlankService::hoverPosition(dock, tile->launcherUri);
    if (!hover)
        return std::nullopt;
    // Plank's tooltip point lies just off the dock; across the dock the icon sits at the middle of
    // its window.
    Point centre = hover->point;
    if (const auto window = DockWindows::largestOf(QStringLiteral("plank"))) {
        const Rect& frame = window->frame;
        if (hover->edge == QLatin1String("left") || hover->edge == QLatin1String("right"))
            centre.x = frame.x + frame.width / 2;
        else
            centre.y = frame.y + frame.height / 2;
    }
    return centre;
}

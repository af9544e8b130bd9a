/*
 * Keeps the pinned tiles of a dock whose preferences hold them as a property list array, and reads
 * that dock's display settings. Lookups synchronise the preferences domain and walk the stored
 * array in place. Changes take the domain's lock, edit an owned copy of the array and store it
 * whole, synchronising again before the lock goes. Tiles are matched by the bundle identifier or
 * the path inside their "tile-data", so both kinds of work share the same small accessors.
 */
#include "dock/DockPrefs.h"

#include "platform/Apps.h"
#include "platform/PreferencesDomain.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kPersistentApps = QStringLiteral("persistent-apps");
// Matched as a plain prefix of the bundle identifier, so one constant covers the launchers of all
// groups when pinnedApps leaves them out.
const QString kOwnPrefix = QStringLiteral("com.qorm.corvella");

// Synchronises on every call, so a node borrowed through an earlier call must not be used after a
// later one.
PreferencesDomain& dockDomain() {
    auto& prefs = PreferencesDomain::named(DockPrefs::domain);
    prefs.synchronize();
    return prefs;
}

// The tiles as last read, borrowed from the domain (no copy): valid until its next
// synchronisation. Null when missing or not an array.
plist_t storedTiles() {
    const plist_t value = dockDomain().value(kPersistentApps);
    return value && plist_get_node_type(value) == PLIST_ARRAY ? value : nullptr;
}

// One read → change → write of the tiles: the file is read and written again within one hold of
// its lock, so another process's change made in between is never written over.
class TilesChange {
  public:
    // Must be the first local of a changing function: it is then built before tiles() reads and,
    // as locals are destroyed in reverse order, released after writeTiles has synchronised, on
    // early returns too.
    TilesChange() : hold(PreferencesDomain::named(DockPrefs::domain)) {}

  private:
    PreferencesDomain::Hold hold;
};

// Synchronises at once, while the caller's TilesChange still holds the lock, instead of leaving
// the new list in memory only.
void writeTiles(Plist tiles) {
    auto& prefs = PreferencesDomain::named(DockPrefs::domain);
    prefs.setValue(kPersistentApps, std::move(tiles));
    prefs.synchronize();
}

// Null counts as zero, so loops over storedTiles() need no check of their own for a missing list.
uint32_t count(plist_t array) {
    return array ? plist_array_get_size(array) : 0;
}
uint32_t count(const Plist& array) {
    return count(array.get());
}

// The node still belongs to the array: it must not be freed, and it dies with the array or with
// its own removal.
plist_t at(plist_t array, uint32_t index) {
    return plist_array_get_item(array, index);
}
plist_t at(const Plist& array, uint32_t index) {
    return at(array.get(), index);
}

// Removes every element the predicate picks, from the back so indexes stay valid.
template <typename Predicate> int removeWhere(Plist& array, Predicate picks) {
    int removed = 0;
    // The test compares before it decrements, which keeps the unsigned index from wrapping: three
    // elements are visited as 2, 1, 0, and an empty array ends the loop at once.
    for (uint32_t i = count(array); i-- > 0;) {
        if (picks(at(array, i))) {
            plist_array_remove_item(array.get(), i);
            ++removed;
        }
    }
    return removed;
}

// A tile without an identifier matches nothing, not even an empty one.
bool hasBundleID(plist_t tile, const QString& bundleID) {
    const auto found = DockPrefs::bundleID(tile);
    return found && *found == bundleID;
}

// Takes a flag stored as a real boolean or as a number, where 0 is false and anything else true;
// other values give nothing, so the caller's default applies.
std::optional<bool> numberAsBoolean(plist_t value) {
    if (auto flag = PlistNode::boolean(value))
        return flag;
    if (auto number = PlistNode::number(value))
        return *number != 0;
    return std::nullopt;
}

} // namespace

namespace DockPrefs {

// An owned copy that callers may edit, unlike storedTiles(). A missing value gives an empty array,
// so insert can start a new list.
Plist tiles() {
    Plist value = dockDomain().copyValue(kPersistentApps);
    // Elements that are not dictionaries never match and are written back as they are, so a
    // stray element cannot make the whole list read as empty and be lost at the next write.
    if (value.type() != PLIST_ARRAY)
        return Plist::array();
    return value;
}

std::optional<QString> bundleID(plist_t tile) {
    return PlistNode::string(
        PlistNode::member(PlistNode::member(tile, "tile-data"), "bundle-identifier"));
}

// Accepts a file URL or a plain path. A URL whose path is /Apps/My%20App.app/ gives "/Apps/My
// App.app": decoded, and without the trailing slash, so that paths can be compared as strings.
std::optional<QString> path(plist_t tile) {
    const plist_t fileData = PlistNode::member(PlistNode::member(tile, "tile-data"), "file-data");
    const auto location = PlistNode::string(PlistNode::member(fileData, "_CFURLString"));
    if (!location)
        return std::nullopt;
    QString filePath;
    if (location->startsWith(QLatin1String("file:"))) {
        const QUrl url(*location, QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        filePath = url.path(QUrl::FullyDecoded);
    } else {
        filePath = *location;
    }
    if (filePath.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(filePath);
}

// The closing slash marks a folder; path() strips it again, so a path written here reads back in
// its cleaned form.
QString folderURLString(const QString& path) {
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

namespace {
Plist fileData(const QString& path) {
    Plist data = Plist::dictionary();
    PlistNode::setMember(data.get(), "_CFURLString", Plist::string(folderURLString(path)));
    PlistNode::setMember(data.get(), "_CFURLStringType", Plist::integer(15));
    return data;
}
} // namespace

Plist makeTile(const QString& path, const QString& label, const QString& bundleID) {
    Plist tileData = Plist::dictionary();
    PlistNode::setMember(tileData.get(), "file-data", fileData(path));
    PlistNode::setMember(tileData.get(), "file-label", Plist::string(label));
    PlistNode::setMember(tileData.get(), "file-type", Plist::integer(41));
    PlistNode::setMember(tileData.get(), "bundle-identifier", Plist::string(bundleID));
    Plist tile = Plist::dictionary();
    PlistNode::setMember(tile.get(), "tile-type", Plist::string(QStringLiteral("file-tile")));
    PlistNode::setMember(tile.get(), "tile-data", std::move(tileData));
    return tile;
}

bool contains(const QString& id) {
    const plist_t list = storedTiles();
    for (uint32_t i = 0; i < count(list); ++i) {
        if (hasBundleID(at(list, i), id))
            return true;
    }
    return false;
}

// Each tile is looked up in a set, so the list is walked once however many identifiers are asked
// for, and repeats on either side collapse.
QSet<QString> held(const QStringList& ids) {
    const QSet<QString> asked(ids.begin(), ids.end());
    const plist_t list = storedTiles();
    QSet<QString> found;
    for (uint32_t i = 0; i < count(list); ++i) {
        if (const auto id = bundleID(at(list, i)); id && asked.contains(*id))
            found.insert(*id);
    }
    return found;
}

void insert(const QString& path, const QString& label, const QString& id,
            const std::optional<QString>& before) {
    const TilesChange change;
    Plist list = tiles();
    // The old tile goes before the position is looked up, so the index fits the shortened list.
    // Moving A before C in [A, B, C] leaves [B, C], finds C at 1 and gives [B, A, C]; the earlier
    // index 2 would put A after C. When `before` names the tile itself, it is no longer found and
    // the tile goes to the end.
    removeWhere(list, [&](plist_t tile) { return hasBundleID(tile, id); });
    Plist tile = makeTile(path, label, id);
    std::optional<uint32_t> position;
    if (before) {
        for (uint32_t i = 0; i < count(list) && !position; ++i) {
            if (hasBundleID(at(list, i), *before))
                position = i;
        }
    }
    // The array takes ownership of the node, hence release(): otherwise both the array and `tile`
    // would free it.
    if (position)
        plist_array_insert_item(list.get(), tile.release(), *position);
    else
        plist_array_append_item(list.get(), tile.release());
    writeTiles(std::move(list));
}

namespace {
// Points a tile at a new path and label, dropping what described the old one.
void retarget(plist_t tile, const QString& path, const QString& label) {
    const plist_t tileData = PlistNode::member(tile, "tile-data");
    PlistNode::setMember(tileData, "file-data", fileData(path));
    PlistNode::setMember(tileData, "file-label", Plist::string(label));
    for (const char* stale : {"book", "file-mod-date"}) {
        if (plist_dict_get_item(tileData, stale))
            plist_dict_remove_item(tileData, stale);
    }
}

std::optional<uint32_t> firstWith(const Plist& list, const QString& id) {
    for (uint32_t i = 0; i < count(list); ++i) {
        if (hasBundleID(at(list, i), id))
            return i;
    }
    return std::nullopt;
}
} // namespace

bool updateIfStale(const QList<DockTile>& wanted) {
    const TilesChange change;
    Plist list = tiles();
    bool changed = false;
    for (const DockTile& tile : wanted) {
        const auto index = firstWith(list, tile.bundleID);
        if (!index)
            continue;
        // Borrowed from `list`, so retarget edits the copy in place and one write at the end
        // carries all the changes.
        const plist_t found = at(list, *index);
        const auto current = PlistNode::string(
            PlistNode::member(PlistNode::member(found, "tile-data"), "file-label"));
        // The wanted path is cleaned as path() cleans the stored one, so a trailing slash alone
        // causes no write. A tile whose path or label cannot be read compares unequal and is
        // rewritten.
        if (path(found) == QDir::cleanPath(tile.path) && current == tile.label)
            continue;
        retarget(found, tile.path, tile.label);
        changed = true;
    }
    if (changed)
        writeTiles(std::move(list));
    return changed;
}

bool remove(const QString& id) {
    const TilesChange change;
    Plist list = tiles();
    if (removeWhere(list, [&](plist_t tile) { return hasBundleID(tile, id); }) == 0)
        return false;
    writeTiles(std::move(list));
    return true;
}

// Compares with the cleaned form path() returns, so the given paths must have that form too; a
// tile without a readable path stays.
int remove(const QSet<QString>& paths) {
    const TilesChange change;
    Plist list = tiles();
    const int removed = removeWhere(list, [&](plist_t tile) {
        const auto tilePath = path(tile);
        return tilePath && paths.contains(*tilePath);
    });
    if (removed > 0)
        writeTiles(std::move(list));
    return removed;
}

QList<DockApp> pinnedApps() {
    const plist_t list = storedTiles();
    QList<DockApp> apps;
    for (uint32_t i = 0; i < count(list); ++i) {
        const plist_t tile = at(list, i);
        if (PlistNode::string(PlistNode::member(tile, "tile-type")) != QStringLiteral("file-tile"))
            continue;
        // A tile without an identifier is kept: the empty string does not start with the prefix.
        if (bundleID(tile).value_or(QString()).startsWith(kOwnPrefix))
            continue;
        const auto appPath = path(tile);
        const std::optional<App> app = appPath ? Apps::recognise(*appPath) : std::nullopt;
        if (!app)
            continue;
        auto label = PlistNode::string(
            PlistNode::member(PlistNode::member(tile, "tile-data"), "file-label"));
        // A bundle keeps the Dock's own path and file name; a desktop entry is the app the groups
        // file keeps, with its Name.
        const bool bundle = app->kind == App::Kind::Bundle;
        // Only the last suffix is dropped, so "My.App.app" is labelled "My.App".
        if (!label)
            label = bundle ? QFileInfo(*appPath).completeBaseName() : Apps::displayName(*app);
        apps.append(DockApp{bundle ? *appPath : app->path, *label});
    }
    return apps;
}

// Synchronises once and reads all the values from that state. Each missing or mistyped value falls
// back on its own, to the same default DockGeometry has; `window` stays unset, as nothing here
// supplies it.
DockGeometry settings() {
    const PreferencesDomain& prefs = dockDomain();
    const auto read = [&](const char* key) { return prefs.value(QString::fromLatin1(key)); };
    DockGeometry found;
    found.tileSize = PlistNode::number(read("tilesize")).value_or(48);
    found.magnification = numberAsBoolean(read("magnification")).value_or(false);
    found.largeSize = PlistNode::number(read("largesize")).value_or(128);
    found.autohide = numberAsBoolean(read("autohide")).value_or(false);
    found.orientation = PlistNode::string(read("orientation")).value_or(QStringLiteral("bottom"));
    return found;
}

// This and the getters below each read all the settings afresh; a caller that needs several values
// from the same moment should call settings() once.
double tileSize() {
    return settings().tileSize;
}
bool magnification() {
    return settings().magnification;
}
double largeSize() {
    return settings().largeSize;
}
bool autohide() {
    return settings().autohide;
}
QString orientation() {
    return settings().orientation;
}

} // namespace DockPrefs

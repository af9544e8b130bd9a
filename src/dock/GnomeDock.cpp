/*
 * Edits the shell's favourites as one whole list, mapping each bundle identifier to an entry id.
 * Changes read the stored list, alter a copy and write it back, while queries read it anew, so no
 * state is kept between calls. A list that cannot be read counts as empty for queries, but makes a
 * change give up.
 */
#include "dock/GnomeDock.h"

#include "platform/Apps.h"
#include "platform/DesktopSettings.h"
#include "platform/DockWindows.h"

namespace {

const QString kOwnPrefix = QStringLiteral("com.qorm.corvella");

DesktopSettings::Key favourites() {
    return {QStringLiteral("org.gnome.shell"), QStringLiteral("favorite-apps"), {}};
}

QString idOf(const QString& bundleID) {
    return bundleID + QStringLiteral(".desktop");
}

// Matches by prefix, so "com.qorm.corvella.newgroup.desktop" counts as own too. removeApps keeps
// such ids and pinnedApps leaves them out.
bool own(const QString& id) {
    return id.startsWith(kOwnPrefix);
}

} // namespace

bool GnomeDock::contains(const QString& bundleID) const {
    return DesktopSettings::stringList(favourites())
        .value_or(QStringList())
        .contains(idOf(bundleID));
}

QSet<QString> GnomeDock::held(const QStringList& bundleIDs) const {
    const QStringList stored = DesktopSettings::stringList(favourites()).value_or(QStringList());
    const QSet<QString> ids(stored.begin(), stored.end());
    QSet<QString> found;
    for (const QString& bundleID : bundleIDs) {
        if (ids.contains(idOf(bundleID)))
            found.insert(bundleID);
    }
    return found;
}

void GnomeDock::insert(const DockTile& tile, const std::optional<QString>& before) {
    const auto stored = DesktopSettings::stringList(favourites());
    // Going on with an empty list here would replace the user's favourites with this single tile.
    if (!stored)
        return;
    QStringList ids = *stored;
    // Taking the id out first makes a second insert a move, and the index below then fits the
    // shortened list. With a, b, c stored, putting c before a gives a, b, then index 0, then c, a,
    // b. Without a "before", or when it is not in the list, the tile goes last.
    ids.removeAll(idOf(tile.bundleID));
    const qsizetype at = before ? ids.indexOf(idOf(*before)) : -1;
    ids.insert(at >= 0 ? at : ids.size(), idOf(tile.bundleID));
    if (ids != *stored)
        DesktopSettings::setStringList(favourites(), ids);
}

// The id names the entry whatever the bundle's path; the shell reads the label from the entry.
bool GnomeDock::refresh(const QList<DockTile>& tiles) {
    (void)tiles;
    return false;
}

bool GnomeDock::remove(const QString& bundleID) {
    const auto stored = DesktopSettings::stringList(favourites());
    if (!stored || !stored->contains(idOf(bundleID)))
        return false;
    QStringList ids = *stored;
    ids.removeAll(idOf(bundleID));
    return DesktopSettings::setStringList(favourites(), ids);
}

int GnomeDock::removeApps(const QSet<QString>& paths) {
    const auto stored = DesktopSettings::stringList(favourites());
    if (!stored)
        return 0;
    QStringList ids;
    for (const QString& id : *stored) {
        // An id that resolves to no app stays in the list, as does an own one, which is not even
        // looked up.
        const std::optional<App> app = own(id) ? std::nullopt : Apps::findDesktopFileId(id);
        if (!app || !paths.contains(app->path))
            ids.append(id);
    }
    const int removed = int(stored->size() - ids.size());
    // A failed write reports 0, since the stored tiles are then still there.
    if (removed == 0 || !DesktopSettings::setStringList(favourites(), ids))
        return 0;
    return removed;
}

QList<DockApp> GnomeDock::pinnedApps() const {
    QList<DockApp> apps;
    for (const QString& id : DesktopSettings::stringList(favourites()).value_or(QStringList())) {
        if (own(id))
            continue;
        if (const std::optional<App> app = Apps::findDesktopFileId(id))
            apps.append(DockApp{app->path, Apps::displayName(*app)});
    }
    return apps;
}

DockGeometry GnomeDock::geometry() const {
    DockGeometry geometry;
    // The dash lies in the overview, along no screen edge.
    geometry.orientation.clear();
    const QList<DockWindows::Window> windows = DockWindows::all();
    for (const DockWindows::Window& window : windows) {
        // Keeps the window of largest area: 80 by 60 (4800) replaces 100 by 40 (4000), and on a
        // tie the earlier one stays. Without windows the frame stays unset.
        if (!geometry.window || window.frame.width * window.frame.height >
                                    geometry.window->width * geometry.window->height)
            geometry.window = window.frame;
    }
    return geometry;
}

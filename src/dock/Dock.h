#pragma once

#include "dock/DockApp.h"
#include "dock/DockGeometry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One tile of Corvella's own in a dock: a launcher bundle (a group's or the + button's), known
// by its bundle identifier. A dock that pins desktop entries pins the bundle's entry.
struct DockTile {
    QString bundleID;
    // The bundle's folder.
    QString path;
    QString label;

    friend bool operator==(const DockTile&, const DockTile&) = default;
};

// The dock the user keeps apps in. The store owns the one in use and makes every change of
// Corvella's tiles through it; a dock that cannot be used (a damaged file, no session bus, a
// foreign setting) is skipped silently: reads answer as an empty dock and writes change nothing.
// Items that are not Corvella's keep their place and their files, except the apps the user
// chose to take out (removeApps).
class Dock {
  public:
    enum class Kind { None, Corvella, Plank, Gnome };

    virtual ~Dock() = default;

    virtual Kind kind() const = 0;

    // Whether the dock holds a tile of that bundle.
    virtual bool contains(const QString& bundleID) const = 0;
    // Those of these bundles the dock holds a tile of, answered as contains answers each, from
    // one read of the dock: for a caller asking about many at once.
    virtual QSet<QString> held(const QStringList& bundleIDs) const = 0;

    // Puts the bundle's tile just before the tile of the bundle `before`, or at the end when
    // that is not in the dock; a tile of that bundle already there moves.
    virtual void insert(const DockTile& tile, const std::optional<QString>& before) = 0;

    // Brings the tiles of these bundles that are in the dock up to date with their path and
    // label, in one write; true when any changed. A bundle without a tile stays without one.
    virtual bool refresh(const QList<DockTile>& tiles) = 0;

    // Removes the bundle's tile; true when there was one.
    virtual bool remove(const QString& bundleID) = 0;

    // Removes the pinned apps (as pinnedApps names them) whose path is one of these, in one
    // write; the number removed. Corvella's own tiles are never among them.
    virtual int removeApps(const QSet<QString>& paths) = 0;

    // The apps pinned in the dock, in its order, without Corvella's own tiles: bundles by their
    // folder, desktop entries by their file.
    virtual QList<DockApp> pinnedApps() const = 0;

    // Makes the running dock show what was written: soon after the last of a burst of changes
    // (needs the event loop), or at once. Never another session's dock.
    virtual void showChanges() = 0;
    virtual void showChangesNow() = 0;

    // Where the dock is, read afresh on each call.
    virtual DockGeometry geometry() const = 0;

    // The centre of the bundle's icon in the dock, in global points, when the running dock can
    // tell.
    virtual std::optional<Point> iconCentre(const QString& bundleID) const {
        (void)bundleID;
        return std::nullopt;
    }
};

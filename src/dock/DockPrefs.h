#pragma once

#include "dock/Dock.h"
#include "dock/DockApp.h"
#include "dock/DockGeometry.h"
#include "platform/Plist.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The Dock's own preferences (domain "com.apple.dock"): its app tiles under "persistent-apps"
// and its size and position settings. Every read sees the stored preferences afresh; bundle
// identifiers and paths are compared exactly. A read stats the file and parses it again only when
// its stamp changed; lookups borrow the parsed copy. Each change is one read and one write of the
// file.
namespace DockPrefs {

inline const QString domain = QStringLiteral("com.apple.dock");

// The "persistent-apps" array (an empty array when missing or not an array of dictionaries).
Plist tiles();
std::optional<QString> bundleID(plist_t tile);
std::optional<QString> path(plist_t tile);
Plist makeTile(const QString& path, const QString& label, const QString& bundleID);
// The absolute "file:" URL string of a folder, with its final "/".
QString folderURLString(const QString& path);

bool contains(const QString& bundleID);
// Those of these bundles that have a tile, from one read.
QSet<QString> held(const QStringList& bundleIDs);
void insert(const QString& path, const QString& label, const QString& bundleID,
            const std::optional<QString>& before);

// Points the first tile of each bundle at its path and label (dropping what described the old
// file) when it points at another path or carries another label, all in one write; true when
// any changed. A missing tile stays missing.
bool updateIfStale(const QList<DockTile>& tiles);
bool remove(const QString& bundleID);
int remove(const QSet<QString>& paths);
QList<DockApp> pinnedApps();

// The size and position settings, with their defaults, from one read of the file; the
// orientation as stored (the Dock has no window of its own to report).
DockGeometry settings();

double tileSize();
bool magnification();
double largeSize();
bool autohide();
QString orientation();

} // namespace DockPrefs

#pragma once

#include "dock/DockApp.h"
#include "platform/Plist.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The Dock's own preferences (domain "com.apple.dock"): its app tiles under "persistent-apps",
// its size and position settings, and restarting it so it reads them anew. Every read sees the
// stored preferences afresh; bundle identifiers and paths are compared exactly.
namespace DockPrefs {

inline const QString domain = QStringLiteral("com.apple.dock");

// While disabled nothing is written and the Dock is never restarted; reading goes on.
void setDisabled(bool disabled);
bool disabled();

// The "persistent-apps" array (an empty array when missing or not an array of dictionaries).
Plist tiles();
std::optional<QString> bundleID(plist_t tile);
std::optional<QString> path(plist_t tile);
Plist makeTile(const QString& path, const QString& label, const QString& bundleID);
// The absolute "file:" URL string of a folder, with its final "/".
QString folderURLString(const QString& path);

bool contains(const QString& bundleID);
void insert(const QString& path, const QString& label, const QString& bundleID,
            const std::optional<QString>& before);
void update(const QString& bundleID, const QString& path, const QString& label);

// Updates the first tile with that bundle identifier, as update does, only when it points at
// another path or carries another label; true when it did. A missing tile stays missing.
bool updateIfStale(const QString& bundleID, const QString& path, const QString& label);
void remove(const QString& bundleID);
int remove(const QSet<QString>& paths);
QList<DockApp> pinnedApps();

double tileSize();
bool magnification();
double largeSize();
bool autohide();
QString orientation();

// Restarts this session's Dock 0.3 seconds after the last of a burst of calls (needs the event
// loop), or at once; never another session's Dock.
void restartSoon();
void restartNow();

} // namespace DockPrefs

/*
 * Hands tile reads and edits to DockPrefs and adds the restart that makes the Dock show them. The
 * edits here do not ask for a restart themselves, so a caller follows them with showChanges or
 * showChangesNow.
 */
#include "dock/MacDock.h"

#include "dock/DockPrefs.h"
#include "platform/DockProcess.h"

namespace {
constexpr int kRestartDelayMs = 300;
} // namespace

MacDock::MacDock() {
    restart.setSingleShot(true);
    restart.setInterval(kRestartDelayMs);
    // The timeout arrives through the event loop, so a delayed restart needs one running in the
    // timer's thread.
    QObject::connect(&restart, &QTimer::timeout, [] { DockProcess::restart(); });
}

bool MacDock::contains(const QString& bundleID) const {
    return DockPrefs::contains(bundleID);
}

QSet<QString> MacDock::held(const QStringList& bundleIDs) const {
    return DockPrefs::held(bundleIDs);
}

void MacDock::insert(const DockTile& tile, const std::optional<QString>& before) {
    DockPrefs::insert(tile.path, tile.label, tile.bundleID, before);
}

bool MacDock::refresh(const QList<DockTile>& tiles) {
    return DockPrefs::updateIfStale(tiles);
}

bool MacDock::remove(const QString& bundleID) {
    return DockPrefs::remove(bundleID);
}

int MacDock::removeApps(const QSet<QString>& paths) {
    return DockPrefs::remove(paths);
}

QList<DockApp> MacDock::pinnedApps() const {
    return DockPrefs::pinnedApps();
}

void MacDock::showChanges() {
    // Starting a running timer begins its wait again: calls at 0 and 200 ms give one restart at
    // about 500 ms.
    restart.start();
}

void MacDock::showChangesNow() {
    // Drops a waiting restart, which would otherwise follow this one.
    restart.stop();
    DockProcess::restart();
}

DockGeometry MacDock::geometry() const {
    DockGeometry geometry = DockPrefs::settings();
    // The Dock lies along the bottom unless it says left or right.
    if (geometry.orientation != QLatin1String("left") &&
        geometry.orientation != QLatin1String("right"))
        geometry.orientation = QStringLiteral("bottom");
    return geometry;
}

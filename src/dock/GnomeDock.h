#pragma once

#include "dock/Dock.h"

// GNOME Shell's dash: the desktop file ids of the "favorite-apps" key of org.gnome.shell, in
// order. Corvella's tile is "<bundleID>.desktop", the bundle's entry in the data home. The shell
// follows the key by itself.
class GnomeDock : public Dock {
  public:
    Kind kind() const override { return Kind::Gnome; }
    bool contains(const QString& bundleID) const override;
    QSet<QString> held(const QStringList& bundleIDs) const override;
    void insert(const DockTile& tile, const std::optional<QString>& before) override;
    bool refresh(const QList<DockTile>& tiles) override;
    bool remove(const QString& bundleID) override;
    int removeApps(const QSet<QString>& paths) override;
    QList<DockApp> pinnedApps() const override;
    void showChanges() override {}
    void showChangesNow() override {}
    DockGeometry geometry() const override;
};

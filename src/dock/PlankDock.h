#pragma once

#include "dock/Dock.h"

#include <QStringList>

#include <memory>

class QTimer;

// Plank: one dock (by its name, "dock1" for the first) whose items are the key files
// $XDG_CONFIG_HOME/plank/<dock>/launchers/*.dockitem, each naming its launcher by a file URI, in
// the order of the "dock-items" setting. Corvella's tile is "<bundleID>.dockitem" naming the
// bundle's desktop entry, $XDG_DATA_HOME/applications/<bundleID>.desktop. A running Plank follows
// the folder by itself (a new item shows at the dock's end) but reads the order only at its start
// and writes its own order back when the setting changes.
class PlankDock : public Dock {
  public:
    explicit PlankDock(QString name = QStringLiteral("dock1"));
    ~PlankDock() override;

    Kind kind() const override { return Kind::Plank; }
    bool contains(const QString& bundleID) const override;
    QSet<QString> held(const QStringList& bundleIDs) const override;
    void insert(const DockTile& tile, const std::optional<QString>& before) override;
    bool refresh(const QList<DockTile>& tiles) override;
    bool remove(const QString& bundleID) override;
    int removeApps(const QSet<QString>& paths) override;
    QList<DockApp> pinnedApps() const override;
    void showChanges() override;
    void showChangesNow() override;
    DockGeometry geometry() const override;
    std::optional<Point> iconCentre(const QString& bundleID) const override;

    // The launchers folder; empty when it cannot be used safely.
    QString launchersFolder() const;

  private:
    struct Item;
    QList<Item> items() const;
    std::optional<QStringList> storedOrder() const;
    void writeOrder(const QStringList& order);

    QString dock;
    // The order last written, which a running Plank overwrites with what it shows.
    std::optional<QStringList> wantedOrder;
    std::unique_ptr<QTimer> showTimer;
};

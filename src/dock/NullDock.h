#pragma once

#include "dock/Dock.h"

// No dock at all: holds nothing, changes nothing. The self-test and the pictures of the panel
// use it so that the user's dock is never touched.
class NullDock : public Dock {
  public:
    Kind kind() const override { return Kind::None; }
    bool contains(const QString&) const override { return false; }
    QSet<QString> held(const QStringList&) const override { return {}; }
    void insert(const DockTile&, const std::optional<QString>&) override {}
    bool refresh(const QList<DockTile>&) override { return false; }
    bool remove(const QString&) override { return false; }
    int removeApps(const QSet<QString>&) override { return 0; }
    QList<DockApp> pinnedApps() const override { return {}; }
    void showChanges() override {}
    void showChangesNow() override {}
    DockGeometry geometry() const override { return {}; }
};

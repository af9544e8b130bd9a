#pragma once

#include "dock/Dock.h"

#include <QTimer>

// The Dock that reads the Mac-format preferences "com.apple.dock" (the stand-in Dock here): its
// tiles under "persistent-apps", its size and position settings, and a restart of this session's
// Dock so that it reads them anew.
class MacDock : public Dock {
  public:
    MacDock();

    Kind kind() const override { return Kind::Corvella; }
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

  private:
    // Coalesces a burst of changes into one restart.
    QTimer restart;
};

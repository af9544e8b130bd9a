#pragma once

#include "model/AppGroup.h"
#include "platform/FileStamp.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

// The groups' icons as the menu shows them, each drawn once at the menu's icon size and drawn
// again only when the group's apps, or a file its apps' icons are read from, changed. Holds the
// icons of the groups last given and no others.
class GroupIcons {
  public:
    // Brings the icons up to date with these groups for icons of `px` pixels at `ratio` device
    // pixels a point; a group's apps' files are looked at once each.
    void update(const QList<AppGroup>& groups, int px, qreal ratio);
    // The group's icon as of the last update; a null icon for a group it did not have.
    QIcon icon(const QString& groupID) const;
    // Forgets every icon, so the next update draws them all again.
    void clear();

    qsizetype size() const { return icons.size(); }

  private:
    struct Drawn {
        QStringList apps;
        // For each app: the stamps of the files its icon comes from (see stampsOf).
        QList<FileStamp> stamps;
        QIcon icon;
    };

    QHash<QString, Drawn> icons;
    int drawnPx = 0;
    qreal drawnRatio = 0;
};

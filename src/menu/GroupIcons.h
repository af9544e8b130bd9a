#pragma once

#include "model/AppGroup.h"
#include "platform/Appearance.h"
#include "platform/FileStamp.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

// The groups' icons as the menu shows them, each drawn at the menu's icon size when first asked
// for and drawn again only when the group's apps, or a file its apps' icons are read from,
// changed, or the desktop's appearance switched between light and dark. Holds the icons of the
// current groups and no others.
class GroupIcons {
  public:
    // Starts an opening of the menu with these groups, for icons of `px` points at `ratio` device
    // pixels a point: icons of other groups are dropped, and apps' files are looked at afresh
    // (each once until the next opening). Icons are drawn in the appearance of this moment.
    void begin(const QList<AppGroup>& groups, int px, qreal ratio);
    // The group's icon, drawn now unless the one kept is still current.
    QIcon icon(const AppGroup& group);
    // Forgets every icon, so each is drawn again when next asked for.
    void clear();

  private:
    struct Drawn {
        QStringList apps;
        // For each app shown: the stamps of the files its icon comes from.
        QList<FileStamp> stamps;
        QIcon icon;
    };
    const QList<FileStamp>& stampsOf(const QString& app);

    QHash<QString, Drawn> icons;
    // The stamps seen during this opening, by app.
    QHash<QString, QList<FileStamp>> seen;
    int drawnPx = 0;
    qreal drawnRatio = 0;
    Appearance::Scheme drawnScheme = Appearance::Scheme::Light;
};

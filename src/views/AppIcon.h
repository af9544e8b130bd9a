#pragma once

#include <QPixmap>
#include <QString>

class IconCache;
class QPainter;
class QRectF;

// An app's icon as the file manager shows it, for a square of `side` points: read when it is
// first drawn (from the cache when one is given), scaled once per screen scale, then drawn as it
// is.
class AppIcon {
  public:
    AppIcon(const QString& path, double side, IconCache* cache = nullptr);

    // The icon at `side` points for the device pixel ratio, smoothly scaled.
    const QPixmap& pixmap(qreal ratio);
    // Draws it into the square `box` at the painter's device pixel ratio.
    void draw(QPainter& painter, const QRectF& box);

  private:
    QString path;
    double side;
    IconCache* cache;
    QPixmap scaled;
};

#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// An app's icon as the file manager shows it, for a square of `side` points: read once, scaled
// once per screen scale, then drawn as it is.
class AppIcon {
  public:
    AppIcon(const QString& path, double side);

    // The icon at `side` points for the device pixel ratio, smoothly scaled.
    const QPixmap& pixmap(qreal ratio);
    // Draws it into the square `box` at the painter's device pixel ratio.
    void draw(QPainter& painter, const QRectF& box);

  private:
    double side;
    // Read for a 2× screen, so it is drawn pixel for pixel there.
    QImage image;
    QPixmap scaled;
};

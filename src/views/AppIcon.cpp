/*
 * Loads an icon once at double size and keeps one scaled pixmap, rebuilt when the device pixel
 * ratio changes.
 */
#include "views/AppIcon.h"

#include "platform/FileIcons.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

// side is declared before image, so it is already set when image is read with it: 56 points ask
// for 112 pixels.
AppIcon::AppIcon(const QString& path, double sidePoints)
    : side(sidePoints), image(FileIcons::bestRepresentation(path, int(std::lround(2 * side)))) {}

const QPixmap& AppIcon::pixmap(qreal ratio) {
    if (scaled.isNull() || scaled.devicePixelRatio() != ratio) {
        const int pixels = int(std::lround(side * ratio));
        scaled = QPixmap::fromImage(
            image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(ratio);
    }
    return scaled;
}

void AppIcon::draw(QPainter& painter, const QRectF& box) {
    const QPixmap& shown = pixmap(painter.device()->devicePixelRatioF());
    painter.drawPixmap(box, shown, QRectF(shown.rect()));
}

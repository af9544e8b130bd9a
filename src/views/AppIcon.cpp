/*
 * Loads an icon when it is first needed and keeps a single scaled pixmap, which draw() fetches for
 * the painter's ratio.
 */
#include "views/AppIcon.h"

#include "platform/FileIcons.h"
#include "views/IconCache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

AppIcon::AppIcon(const QString& iconPath, double sidePoints, IconCache* iconCache)
    : path(iconPath), side(sidePoints), cache(iconCache) {}

const QPixmap& AppIcon::pixmap(qreal ratio) {
    // A new ratio replaces the kept pixmap, and one that came out null is asked for again. A side
    // of 42 at ratio 1.5 reads 84 pixels and scales them to 63.
    if (scaled.isNull() || scaled.devicePixelRatio() != ratio) {
        // Read for a 2× screen, so it is drawn pixel for pixel there.
        const int readPixels = int(std::lround(2 * side));
        const int pixels = int(std::lround(side * ratio));
        if (cache) {
            scaled = cache->pixmap(path, readPixels, pixels, ratio);
        } else {
            scaled = QPixmap::fromImage(
                FileIcons::bestRepresentation(path, readPixels)
                    .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaled.setDevicePixelRatio(ratio);
        }
    }
    return scaled;
}

void AppIcon::draw(QPainter& painter, const QRectF& box) {
    const QPixmap& shown = pixmap(painter.device()->devicePixelRatioF());
    painter.drawPixmap(box, shown, QRectF(shown.rect()));
}

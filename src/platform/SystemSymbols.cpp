#include "platform/SystemSymbols.h"

#include <QPainter>

// Interim: sizes only, until the painter lands.
namespace SystemSymbols {

QStringList names() {
    return {};
}

QSizeF size(const QString&, double pointSize) {
    return QSizeF(pointSize, pointSize);
}

void draw(QPainter&, const QRectF&, const QString&, QFont::Weight, const QList<QColor>&) {}

QPixmap pixmap(const QString&, double, QFont::Weight, const QList<QColor>&, qreal) {
    return {};
}

} // namespace SystemSymbols

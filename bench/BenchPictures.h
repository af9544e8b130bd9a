#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// Made-up app icons for the benchmarks: a rounded square in a gradient of the index's own hue,
// one of `hues` around the colour circle.
inline QImage benchPicture(int index, int hues, int px) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, px, px);
    gradient.setColorAt(0, QColor::fromHsv(index * 360 / hues, 160, 250));
    gradient.setColorAt(1, QColor::fromHsv((index * 360 / hues + 40) % 360, 220, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0.08 * px, 0.08 * px, 0.84 * px, 0.84 * px), 0.2 * px, 0.2 * px);
    return image;
}

#include "platform/Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

double primaryHeight() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

Screens::Screen screenOf(const QScreen* screen) {
    return {Screens::fromQt(QRectF(screen->geometry())),
            Screens::fromQt(QRectF(screen->availableGeometry()))};
}

} // namespace

namespace Screens {

QList<Screen> all() {
    QList<Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screenOf(screen));
    return screens;
}

std::optional<Screen> main() {
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return screenOf(primary);
    return std::nullopt;
}

Point pointer() {
    return fromQt(QPointF(QCursor::pos()));
}

Rect fromQt(const QRectF& rect) {
    return {rect.x(), primaryHeight() - rect.y() - rect.height(), rect.width(), rect.height()};
}

QRectF toQt(const Rect& rect) {
    return {rect.x, primaryHeight() - rect.y - rect.height, rect.width, rect.height};
}

Point fromQt(const QPointF& point) {
    return {point.x(), primaryHeight() - point.y()};
}

Point bottomCentre() {
    const std::optional<Screen> screen = main();
    if (!screen)
        return {};
    return {screen->frame.minX() + screen->frame.width / 2, screen->frame.minY() + 1};
}

} // namespace Screens

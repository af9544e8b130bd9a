/*
 * Reads screens and pointer from Qt and flips them between a y axis running down from the top and
 * one running up from the primary screen's bottom edge. Each conversion asks for the primary
 * height afresh, so results follow a change of primary screen. Change notices combine per-screen
 * signals with application-wide ones, since neither kind covers both.
 */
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

void watchScreen(QScreen* screen, QObject* context, const std::function<void()>& changed) {
    QObject::connect(screen, &QScreen::geometryChanged, context, changed);
    QObject::connect(screen, &QScreen::availableGeometryChanged, context, changed);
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

void onChange(QObject* context, const std::function<void()>& changed) {
    auto* application = qGuiApp;
    if (!application)
        return;
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen, context, changed);
    // A screen added later has no geometry connections yet; without making them here its later
    // changes would go unnoticed.
    QObject::connect(application, &QGuiApplication::screenAdded, context,
                     [context, changed](QScreen* screen) {
                         watchScreen(screen, context, changed);
                         changed();
                     });
    QObject::connect(application, &QGuiApplication::screenRemoved, context, changed);
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, context, changed);
}

Rect fromQt(const QRectF& rect) {
    // The origin moves from the rectangle's top edge to its bottom one: with a primary height of
    // 1080, y 0 and height 30 give 1050.
    return {rect.x(), primaryHeight() - rect.y() - rect.height(), rect.width(), rect.height()};
}

QRectF toQt(const Rect& rect) {
    // The same formula undoes itself: 1080 - 1050 - 30 is 0 again.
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

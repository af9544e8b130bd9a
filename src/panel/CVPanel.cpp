/*
 * Draws a rounded window around a single content widget. Fill, rim and window mask all come from
 * one outline function, so their corners keep the same radius. The window is shown without being
 * activated, so whoever shows it must activate the program before its fields can get keys.
 */
#include "panel/CVPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace {

QPainterPath roundedOutline(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, CVPanel::cornerRadius, CVPanel::cornerRadius);
    return path;
}

} // namespace

CVPanel::CVPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CVPanel::setContent(QWidget* content) {
    // The old content is deleted first, so the new widget must be a different one.
    delete root;
    root = content;
    layout()->addWidget(root);
}

void CVPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96f);
    painter.fillPath(roundedOutline(QRectF(rect())), fill);
    QColor rim = palette().color(QPalette::WindowText);
    rim.setAlphaF(0.12f);
    painter.setPen(QPen(rim, 1));
    // A one-pixel pen straddles its path; the half-pixel inset keeps the line whole, covering x
    // from 0 to 1 at the left edge.
    painter.drawPath(roundedOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

void CVPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Without a compositor the window's alpha is ignored; the shape keeps the corners clear
    // either way.
    setMask(QRegion(roundedOutline(QRectF(rect())).toFillPolygon().toPolygon()));
}

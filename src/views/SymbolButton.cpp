#include "views/SymbolButton.h"

#include "platform/SystemSymbols.h"
#include "views/ViewStyle.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

SymbolButton::SymbolButton(const QString& symbol, double pointSize, QFont::Weight symbolWeight,
                           const QList<QColor>& tint, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), symbolName(symbol), points(pointSize), weight(symbolWeight),
      colors(tint) {
    setToolTip(tooltip);
    // Only a symbol shows: assistive technology reads what the tooltip says.
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const {
    const QSizeF size = SystemSymbols::size(symbolName, points);
    // Rounded up so no edge is cut: a symbol of 12.2 by 9.5 asks for 13 by 10.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A plain button only dims while it is held down.
    if (isDown())
        painter.setOpacity(0.5);
    const QSizeF size = SystemSymbols::size(symbolName, points);
    QRectF box(QPointF(), size);
    box.moveCenter(QRectF(rect()).center());
    // The button is as small as its symbol, so with the focus the symbol itself takes the accent
    // colour over a faint accent square rather than a ring that would cover it.
    // No colours given: the secondary colour of the palette in use.
    QList<QColor> tint = colors.isEmpty() ? QList<QColor>{ViewStyle::secondary(palette())} : colors;
    if (ViewStyle::hasKeyboardFocus(this)) {
        QColor wash = ViewStyle::accent(palette());
        wash.setAlphaF(0.18f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        tint.first() = ViewStyle::accent(palette());
    }
    SystemSymbols::draw(painter, box, symbolName, weight, tint);
}

void SymbolButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    // Arrows are for the view around it (the buttons stand alone, in no group).
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
        event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

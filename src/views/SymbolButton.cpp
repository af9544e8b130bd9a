#include "views/SymbolButton.h"

#include "platform/SystemSymbols.h"
#include "views/ViewStyle.h"

#include <QPainter>

#include <cmath>

SymbolButton::SymbolButton(const QString& symbol, double pointSize, QFont::Weight symbolWeight,
                           const QList<QColor>& tint, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), symbolName(symbol), points(pointSize), weight(symbolWeight),
      colors(tint) {
    setToolTip(tooltip);
    // Only a symbol shows: assistive technology reads what the tooltip says.
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const {
    const QSizeF size = SystemSymbols::size(symbolName, points);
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
    SystemSymbols::draw(painter, box, symbolName, weight,
                        colors.isEmpty() ? QList<QColor>{ViewStyle::secondary(palette())} : colors);
}

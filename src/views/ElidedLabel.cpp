/*
 * Paints one line of text cut to the widget's current width, while the size hint asks for the full
 * text, so the ellipsis appears when a layout grants less.
 */
#include "views/ElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), fullText(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == fullText)
        return;
    fullText = text;
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return QFontMetricsF(font()).elidedText(fullText, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(fullText))),
                 int(std::ceil(metrics.height())));
}

QSize ElidedLabel::minimumSizeHint() const {
    // The zero width lets a layout squeeze the label far below its text, which is what makes
    // eliding happen; the height does not give way.
    return QSize(0, sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

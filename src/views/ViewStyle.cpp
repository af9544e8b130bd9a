#include "views/ViewStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>

namespace ViewStyle {

QFont font(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    return font;
}

QColor primary(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondary(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QColor errorRed() {
    return QColor(255, 59, 48);
}

QColor color(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::Primary:
        return primary(palette);
    case Tone::Secondary:
        return secondary(palette);
    case Tone::Error:
        return errorRed();
    }
    return primary(palette);
}

QLabel* label(const QString& text, double points, QFont::Weight weight, Tone tone,
              QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(points, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color(tone, palette));
    label->setPalette(palette);
    return label;
}

void markDefault(QPushButton* button) {
    button->setDefault(true);
    QPalette palette = button->palette();
    // A disabled default button keeps the plain disabled look, so it does not read as ready.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::ButtonText,
                         palette.color(group, QPalette::HighlightedText));
    }
    button->setPalette(palette);
}

void paintDropOutline(QPainter& painter, const QRectF& viewRect, const QPalette& palette) {
    constexpr double inset = 3;
    constexpr double width = 2;
    constexpr double radius = 14;
    // An inner stroke: the pen runs along the middle of the 2-point band inside the edge.
    const QRectF band = viewRect.adjusted(inset + width / 2, inset + width / 2, -inset - width / 2,
                                          -inset - width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent(palette), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(band, radius - width / 2, radius - width / 2);
    painter.restore();
}

bool hasKeyboardFocus(const QWidget* widget) {
    return widget->hasFocus() &&
           !widget->window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, const QPalette& palette, double radius) {
    constexpr double width = 2;
    const QRectF band = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent(palette), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(band, radius - width / 2, radius - width / 2);
    painter.restore();
}

} // namespace ViewStyle

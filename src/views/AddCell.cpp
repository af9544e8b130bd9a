/*
 * Draws a fixed-size tile on top of QAbstractButton, which turns presses of the mouse or keyboard
 * into the clicked signal that runs the given action. The pointer and key-place handlers only flip
 * a flag and ask for a repaint; paintEvent then derives the whole look from those flags. sizeHint
 * and paintEvent stack the same constants from top to bottom, so a change to the layout in one
 * must be matched in the other.
 */
#include "views/AddCell.h"

#include "platform/SystemSymbols.h"
#include "views/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double padding = 6;
constexpr double frameSide = 56;
constexpr double outlineSide = 50;
constexpr double spacing = 3;
constexpr double titlePoints = 11;
constexpr double symbolPoints = 18;

// Rounded up because sizeHint cuts its sum to an int: a height of 13.2 counts as 14, so the tile
// is 6 + 56 + 3 + 14 + 6 = 85 high and the title's last row is kept.
double titleHeight() {
    return std::ceil(QFontMetricsF(ViewStyle::font(titlePoints)).height());
}

} // namespace

AddCell::AddCell(const QString& title, const QString& symbol, const QString& help,
                 std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbolName(symbol) {
    setText(title);
    setToolTip(help);
    setAccessibleName(title);
    setAccessibleDescription(help);
    // Tab stops on the grid once (the group view decides); the arrows move over the tiles.
    setFocusPolicy(Qt::StrongFocus);
    setFont(ViewStyle::font(titlePoints));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The action is moved into the connection and lives as long as the tile. It must hold
    // something callable, since calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize AddCell::sizeHint() const {
    return QSize(tileWidth, int(padding + frameSide + spacing + titleHeight() + padding));
}

bool AddCell::focusRingShown() const {
    return ViewStyle::hasKeyboardFocus(this) || keyCurrent;
}

void AddCell::setKeyCurrent(bool on) {
    if (keyCurrent == on)
        return;
    keyCurrent = on;
    update();
}

void AddCell::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AddCell::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AddCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = ViewStyle::secondary(palette());
    if (focusRingShown())
        ViewStyle::paintFocusRing(painter, QRectF(rect()), palette(), 10);
    const QRectF frame((width() - frameSide) / 2, padding, frameSide, frameSide);

    QRectF outline(QPointF(), QSizeF(outlineSide, outlineSide));
    outline.moveCenter(frame.center());
    constexpr double stroke = 1.5;
    QPen dashed(secondary, stroke);
    // Qt measures dashes in pen widths, so dividing by the stroke gives dashes of 4 and gaps of 3.
    // Flat caps keep those lengths: the default square cap would add 0.75 to both ends of a dash
    // and halve the gap to 1.5.
    dashed.setDashPattern({4 / stroke, 3 / stroke});
    dashed.setCapStyle(Qt::FlatCap);
    painter.save();
    // Set between save and restore so that hovering brightens the outline alone; the symbol and
    // title are drawn at full opacity.
    painter.setOpacity(outlineOpacity());
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // An inner stroke: the pen's middle runs half its width inside the 50-point square.
    painter.drawRoundedRect(outline.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2),
                            13 - stroke / 2, 13 - stroke / 2);
    painter.restore();

    QRectF symbolBox(QPointF(), SystemSymbols::size(symbolName, symbolPoints));
    symbolBox.moveCenter(frame.center());
    SystemSymbols::draw(painter, symbolBox, symbolName, QFont::Medium, {secondary});

    painter.setFont(font());
    painter.setPen(secondary);
    const QRectF titleRect(0, frame.bottom() + spacing, width(), titleHeight());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, text());
}

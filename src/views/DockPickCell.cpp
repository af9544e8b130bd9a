/*
 * Draws one app tile and turns a left click or Space into a call of the toggle callback. The cell
 * does not change its own picked state: whoever owns the callback answers through setPicked(),
 * which repaints and tells assistive technology. The size hint, icon place and caption place are
 * computed from the same constants, so they have to change together. A held cell still takes the
 * focus but never calls the callback.
 */
#include "views/DockPickCell.h"

#include "platform/Aliases.h"
#include "platform/SystemSymbols.h"
#include "views/AppIcon.h"
#include "views/TileAccessible.h"
#include "views/ViewStyle.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <numbers>

namespace {

const QString kCheckmark = QStringLiteral("checkmark.circle.fill");
constexpr double kCheckmarkPoints = 16;
constexpr double kCheckmarkOffset = 4;
constexpr double kInGroupOpacity = 0.35;
constexpr double kPickedFill = 0.18;
constexpr double kHoverFill = 0.08;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// A rounded rectangle with continuous corners: each corner eases out of its straight edges
// along a curve, as the system draws its tiles, instead of meeting them with a bare quarter
// circle. Corner smoothing 0.6 gives the system's look.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    constexpr double smoothing = 0.6;
    // A corner uses 1.6 times its radius of each edge, so the radius is capped to keep two corners
    // from overlapping on the shorter side. A 60 by 40 rectangle asked for radius 20 gets 40 / 2 /
    // 1.6 = 12.5, and each corner then reaches 20, half the short side.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2 / (1 + smoothing));
    const double extent = (1 + smoothing) * r;
    // With smoothing 0.6 the true circle covers only 36 of the corner's 90 degrees; the easing
    // curves on either side turn the other 27 each.
    const double arcMeasure = 90 * (1 - smoothing);
    const double arcSection = std::sin(radians(arcMeasure / 2)) * r * std::numbers::sqrt2;
    const double alpha = (90 - arcMeasure) / 2;
    const double beta = 45 * smoothing;
    const double c = r * std::tan(radians(alpha / 2)) * std::cos(radians(beta));
    const double d = c * std::tan(radians(beta));
    // The corner's reach is the sum a + b + c + d + arcSection, where arcSection is how far the
    // arc runs along each edge. For radius 9 that is about 5.04 + 2.52 + 1.93 + 0.98 + 3.93 =
    // 14.4.
    const double b = (extent - arcSection - c - d) / 3;
    const double a = 2 * b;

    // One corner in its own frame: s runs back along the edge coming in, t along the edge going
    // out; the circle's centre is at (r, r).
    const auto onArc = [r](double degrees) {
        return QPointF(r - r * std::cos(radians(degrees)), r - r * std::sin(radians(degrees)));
    };
    const auto tangent = [r](double degrees) {
        return QPointF(r * std::sin(radians(degrees)), -r * std::cos(radians(degrees)));
    };
    const double from = 45 + arcMeasure / 2;
    const double to = 45 - arcMeasure / 2;
    // The handle length for drawing a circular arc as one cubic curve. The arc runs from 63 down
    // to 27 degrees, so k is negative, about -0.21, and turns the tangents, which point towards
    // growing angles, into the direction of travel.
    const double k = 4.0 / 3 * std::tan(radians(to - from) / 4);
    const std::array<QPointF, 10> corner = {
        QPointF(extent, 0), QPointF(extent - a, 0),          QPointF(extent - a - b, 0),
        onArc(from),        onArc(from) + k * tangent(from), onArc(to) - k * tangent(to),
        onArc(to),          QPointF(0, extent - a - b),      QPointF(0, extent - a),
        QPointF(0, extent),
    };

    struct Frame {
        QPointF at, in, out;
    };
    // Clockwise from the top right, because the path starts just past the top left corner. For
    // each corner, `in` is the direction of travel arriving at it and `out` the direction leaving
    // it; the lineTo() in the loop draws the straight edge before it.
    const std::array<Frame, 4> frames = {{
        {rect.topRight(), {1, 0}, {0, 1}},
        {rect.bottomRight(), {0, 1}, {-1, 0}},
        {rect.bottomLeft(), {-1, 0}, {0, -1}},
        {rect.topLeft(), {0, -1}, {1, 0}},
    }};
    QPainterPath path;
    path.moveTo(rect.left() + extent, rect.top());
    for (const Frame& frame : frames) {
        const auto place = [&frame](const QPointF& local) {
            return frame.at - local.x() * frame.in + local.y() * frame.out;
        };
        path.lineTo(place(corner[0]));
        path.cubicTo(place(corner[1]), place(corner[2]), place(corner[3]));
        path.cubicTo(place(corner[4]), place(corner[5]), place(corner[6]));
        path.cubicTo(place(corner[7]), place(corner[8]), place(corner[9]));
    }
    path.closeSubpath();
    return path;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

// The icon is read from the resolved path, while app() keeps the path as it was given, which is
// what the picker compares its picks with.
DockPickCell::DockPickCell(const DockApp& app, double width, bool inGroup, bool picked,
                           std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), dockApp(app), cellWidth(width), held(inGroup), isPicked(picked),
      toggle(std::move(onToggle)), icon(Aliases::resolve(app.path), iconSide) {
    // Set before sizeHint() is used below, since the caption's line height is part of the cell's
    // fixed height.
    setFont(ViewStyle::font(captionPoints));
    setToolTip(held ? app.label + QStringLiteral(" is already in this group") : app.label);
    TileAccessible::install();
    setAccessibleName(app.label);
    setAccessibleDescription(toolTip());
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
}

void DockPickCell::setPicked(bool picked) {
    // The picker calls this on all its tiles after each change, so unchanged ones must neither
    // repaint nor announce anything.
    if (picked == isPicked)
        return;
    isPicked = picked;
    update();
    QAccessible::State changed;
    // This marks which state changed, not its new value, so it is true for unpicking as well.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QString DockPickCell::caption() const {
    return held ? QStringLiteral("In group") : dockApp.label;
}

QString DockPickCell::shownCaption() const {
    // The 6 is the margin of 3 that captionRect() leaves on each side.
    return QFontMetricsF(font()).elidedText(caption(), Qt::ElideRight, cellWidth - 6);
}

QSize DockPickCell::sizeHint() const {
    const double height = verticalPadding + iconSide + spacing +
                          std::ceil(QFontMetricsF(font()).height()) + verticalPadding;
    return QSize(int(std::lround(cellWidth)), int(std::ceil(height)));
}

QRectF DockPickCell::iconRect() const {
    return QRectF((QWidget::width() - iconSide) / 2, verticalPadding, iconSide, iconSide);
}

QRectF DockPickCell::captionRect() const {
    const double top = verticalPadding + iconSide + spacing;
    return QRectF(3, top, QWidget::width() - 6, std::ceil(QFontMetricsF(font()).height()));
}

void DockPickCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    const QPalette& colors = palette();

    QColor fill = Qt::transparent;
    if (isPicked)
        fill = withOpacity(ViewStyle::accent(colors), kPickedFill);
    else if (hover && !held)
        fill = withOpacity(ViewStyle::primary(colors), kHoverFill);
    if (fill.alpha() > 0)
        painter.fillPath(continuousRoundedRect(QRectF(rect()), cornerRadius), fill);
    if (ViewStyle::hasKeyboardFocus(this))
        ViewStyle::paintFocusRing(painter, QRectF(rect()), colors, cornerRadius);

    const QRectF iconBox = iconRect();
    // Only the icon is dimmed; the opacity goes back to 1 before the checkmark and caption are
    // drawn.
    painter.setOpacity(held ? kInGroupOpacity : 1);
    icon.draw(painter, iconBox);
    painter.setOpacity(1);
    if (isPicked) {
        const QSizeF size = SystemSymbols::size(kCheckmark, kCheckmarkPoints);
        // Sits on the icon's lower right corner and sticks out by the offset in both directions.
        const QRectF box(iconBox.right() - size.width() + kCheckmarkOffset,
                         iconBox.bottom() - size.height() + kCheckmarkOffset, size.width(),
                         size.height());
        SystemSymbols::draw(painter, box, kCheckmark, QFont::Normal,
                            {QColor(Qt::white), ViewStyle::accent(colors)});
    }

    painter.setFont(font());
    painter.setPen(held ? ViewStyle::secondary(colors) : ViewStyle::primary(colors));
    painter.drawText(captionRect(), Qt::AlignHCenter | Qt::AlignVCenter, shownCaption());
}

void DockPickCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover = true;
    update();
}

void DockPickCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover = false;
    update();
}

void DockPickCell::mousePressEvent(QMouseEvent* event) {
    // Accepting the left press makes the matching release come to this cell; presses of other
    // buttons go on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void DockPickCell::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is refused so that holding Space down does not flip the pick over and over.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    if (!held && toggle)
        toggle();
}

void DockPickCell::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the cell cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (!held && toggle)
        toggle();
}

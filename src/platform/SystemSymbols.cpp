#include "platform/SystemSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The painter's device pixels, so that straight strokes and edges can sit on whole pixels.
// Under a rotation or shear nothing is moved.
class Grid {
  public:
    explicit Grid(const QPainter& painter) {
        const QTransform t = painter.deviceTransform();
        aligned = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
        if (aligned) {
            sx = t.m11();
            sy = t.m22();
            dx = t.dx();
            dy = t.dy();
        }
    }

    // A stroke width of whole device pixels, at least one.
    double width(double w) const {
        if (!aligned)
            return w;
        return std::max(1.0, std::round(w * sx)) / sx;
    }
    // A length of whole device pixels along y.
    double lengthY(double l) const { return aligned ? std::max(1.0, std::round(l * sy)) / sy : l; }

    // A length rounded down to whole device pixels, which may be none.
    double wholeX(double l) const { return aligned ? std::floor(l * sx) / sx : l; }
    // One device pixel; nothing when pixels are not lined up.
    double pixelX() const { return aligned ? 1 / sx : 0; }

    // The first pixel edge at or inside a box's near edge (`up`) or far edge.
    double edgeX(double x, bool up) const { return aligned ? snap(x, sx, dx, up) : x; }
    double edgeY(double y, bool up) const { return aligned ? snap(y, sy, dy, up) : y; }

    // The centre of a straight stroke of width `w` near `x`, so that both its sides are pixel
    // edges.
    double lineX(double x, double w) const { return aligned ? line(x, w, sx, dx) : x; }
    double lineY(double y, double w) const { return aligned ? line(y, w, sy, dy) : y; }

    // Where a span of `length` starts, and its length, so that it is centred between `from`
    // and `to` on whole pixels; it is a pixel shorter when it could not be centred otherwise.
    std::pair<double, double> centredX(double from, double to, double length) const {
        return aligned ? centred(from, to, length, sx)
                       : std::pair{from + (to - from - length) / 2, length};
    }

  private:
    static double snap(double v, double scale, double offset, bool up) {
        const double device = v * scale + offset;
        const double whole = up ? std::ceil(device - 1e-6) : std::floor(device + 1e-6);
        return (whole - offset) / scale;
    }
    static double line(double v, double w, double scale, double offset) {
        const double half = w * scale / 2;
        return (std::round(v * scale + offset - half) + half - offset) / scale;
    }
    static std::pair<double, double> centred(double from, double to, double length, double scale) {
        const double room = std::round((to - from) * scale);
        double pixels = std::max(1.0, std::round(length * scale));
        if (std::fmod(room - pixels, 2.0) != 0)
            pixels -= 1;
        return {from + (room - pixels) / 2 / scale, pixels / scale};
    }

    bool aligned = false;
    double sx = 1;
    double sy = 1;
    double dx = 0;
    double dy = 0;
};

// What a symbol is made of, as filled outlines: the shape, and the mark set on it (the cross in
// the circle), which a single colour cuts out of the shape.
struct Layers {
    QPainterPath shape;
    QPainterPath mark;
};

// Where and how large one symbol is drawn: `frame` has the symbol's proportions, `point` is the
// size of text it stands beside and `stroke` its line width, all in the painter's units.
struct Frame {
    QRectF frame;
    double point;
    double stroke;
    const Grid& grid;
};

// The area a round-ended pen of `width` covers along the lines; overlaps are filled once.
QPainterPath outline(const QPainterPath& lines, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(lines);
}

// The straight-sided outline of a frame's whole-pixel box, inset by half a stroke.
QRectF strokeBox(const QRectF& box, double stroke) {
    return box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
}

QRectF pixelBox(const Frame& f) {
    const QRectF& r = f.frame;
    const double left = f.grid.edgeX(r.left(), true);
    const double top = f.grid.edgeY(r.top(), true);
    return QRectF(QPointF(left, top),
                  QPointF(f.grid.edgeX(r.right(), false), f.grid.edgeY(r.bottom(), false)));
}

Layers plus(const Frame& f) {
    const double w = f.grid.width(f.stroke);
    const QRectF box = pixelBox(f);
    const double x = f.grid.lineX(box.center().x(), w);
    const double y = f.grid.lineY(box.center().y(), w);
    const double half = std::min(box.width(), box.height()) / 2 - w / 2;
    QPainterPath lines;
    lines.moveTo(x - half, y);
    lines.lineTo(x + half, y);
    lines.moveTo(x, y - half);
    lines.lineTo(x, y + half);
    return {outline(lines, w), {}};
}

Layers dockRectangle(const Frame& f) {
    const double w = f.grid.width(f.stroke);
    const QRectF box = pixelBox(f);
    const double radius = 0.2 * f.point;
    QPainterPath screen;
    const double inset = std::max(0.0, radius - w / 2);
    screen.addRoundedRect(strokeBox(box, w), inset, inset);
    QPainterPath shape = outline(screen, w);

    // The Dock: a bar along the bottom, a little above the screen's edge.
    const QRectF inner = box.adjusted(w, w, -w, -w);
    const double height = f.grid.lengthY(0.13 * f.point);
    const double gap = f.grid.lengthY(std::max(0.09 * f.point, w));
    const auto [left, width] = f.grid.centredX(inner.left(), inner.right(), 0.62 * inner.width());
    QPainterPath dock;
    dock.addRoundedRect(QRectF(left, inner.bottom() - gap - height, width, height), height / 2,
                        height / 2);
    return {shape.united(dock), {}};
}

Layers pencil(const Frame& f) {
    const double w = f.stroke;
    const double p = f.point;
    // Laid along x from the tip at the origin, then turned to point down to the left.
    const double half = 0.145 * p;
    const double cone = 0.3 * p;
    const double side = std::min(f.frame.width(), f.frame.height());
    const double length = (side - w) * std::sqrt(2.0) - half;
    const double corner = 0.07 * p;
    QPainterPath lines;
    lines.moveTo(0, 0);
    lines.lineTo(cone, -half);
    lines.lineTo(length - corner, -half);
    lines.quadTo(length, -half, length, -half + corner);
    lines.lineTo(length, half - corner);
    lines.quadTo(length, half, length - corner, half);
    lines.lineTo(cone, half);
    lines.closeSubpath();
    lines.moveTo(cone, -half);
    lines.lineTo(cone, half);
    const double eraser = length - 0.24 * p;
    lines.moveTo(eraser, -half);
    lines.lineTo(eraser, half);
    QPainterPath shape = outline(lines, w);
    // The lead.
    QPainterPath lead;
    const double leadLength = cone * 0.42;
    lead.moveTo(0, 0);
    lead.lineTo(leadLength, -half * leadLength / cone);
    lead.lineTo(leadLength, half * leadLength / cone);
    lead.closeSubpath();
    shape = shape.united(lead);

    QTransform turn;
    turn.rotate(-45);
    shape = turn.map(shape);
    const QRectF ink = shape.boundingRect();
    shape.translate(f.frame.center() - ink.center());
    return {shape, {}};
}

Layers trash(const Frame& f) {
    const double w = f.grid.width(f.stroke);
    const double p = f.point;
    const QRectF box = strokeBox(pixelBox(f), w);
    const double x = box.center().x();

    // The handle on the lid.
    const double handleTop = box.top();
    const double lid = handleTop + f.grid.lengthY(0.15 * p);
    const double handle = f.grid.lineX(x - 0.16 * p, w);
    const double handleRight = 2 * x - handle;
    const double bend = std::min(0.07 * p, (lid - handleTop) * 0.8);
    QPainterPath lines;
    lines.moveTo(handle, lid);
    lines.lineTo(handle, handleTop + bend);
    lines.quadTo(handle, handleTop, handle + bend, handleTop);
    lines.lineTo(handleRight - bend, handleTop);
    lines.quadTo(handleRight, handleTop, handleRight, handleTop + bend);
    lines.lineTo(handleRight, lid);
    lines.moveTo(box.left(), lid);
    lines.lineTo(box.right(), lid);

    // The can, narrower at the bottom only when large: a slant of a pixel or so blurs its sides.
    const double rim = f.grid.lineX(box.left() + 0.06 * p, w);
    const double taper = f.grid.wholeX(0.04 * p);
    const double left = rim + (taper >= 2 * f.grid.pixelX() ? taper : 0);
    const double right = 2 * x - left;
    const double bottom = box.bottom();
    const double round = 0.12 * p;
    lines.moveTo(rim, lid);
    lines.lineTo(left, bottom - round);
    lines.quadTo(left, bottom, left + round, bottom);
    lines.lineTo(right - round, bottom);
    lines.quadTo(right, bottom, right, bottom - round);
    lines.lineTo(2 * x - rim, lid);

    // Its ribs, mirrored about the middle: three where they stay apart, else fewer.
    const double ribTop = lid + 0.19 * p;
    const double ribBottom = bottom - 0.16 * p;
    const double clear = right - left - w;
    const double apart = std::max(0.65 * w, f.grid.pixelX());
    int ribs = 3;
    while (ribs > 1 && (clear - ribs * w) / (ribs + 1) < apart)
        --ribs;
    if (ribs != 1) {
        const double rib = f.grid.lineX(left + (right - left) / (ribs + 1), w);
        for (const double at : {rib, 2 * x - rib}) {
            lines.moveTo(at, ribTop);
            lines.lineTo(at, ribBottom);
        }
    }
    if (ribs != 2) {
        const double middle = f.grid.lineX(x, w);
        lines.moveTo(middle, ribTop);
        lines.lineTo(middle, ribBottom);
    }
    return {outline(lines, w), {}};
}

QPainterPath disc(const Frame& f) {
    const double d = std::min(f.frame.width(), f.frame.height());
    QPainterPath circle;
    circle.addEllipse(f.frame.center(), d / 2, d / 2);
    return circle;
}

Layers xmarkCircleFill(const Frame& f) {
    const double d = std::min(f.frame.width(), f.frame.height());
    const QPointF c = f.frame.center();
    const double arm = 0.18 * d;
    QPainterPath cross;
    cross.moveTo(c + QPointF(-arm, -arm));
    cross.lineTo(c + QPointF(arm, arm));
    cross.moveTo(c + QPointF(arm, -arm));
    cross.lineTo(c + QPointF(-arm, arm));
    return {disc(f), outline(cross, f.stroke * 1.15)};
}

Layers checkmarkCircleFill(const Frame& f) {
    const double d = std::min(f.frame.width(), f.frame.height());
    const QPointF c = f.frame.center();
    QPainterPath tick;
    tick.moveTo(c + QPointF(-0.2 * d, 0.02 * d));
    tick.lineTo(c + QPointF(-0.06 * d, 0.17 * d));
    tick.lineTo(c + QPointF(0.2 * d, -0.17 * d));
    return {disc(f), outline(tick, f.stroke * 1.15)};
}

Layers chevronLeft(const Frame& f) {
    const double w = f.stroke * 1.3;
    const double rise = 0.43 * f.point - w / 2;
    const double run = rise * 0.62;
    // Centred on its ink: the round join and caps reach half a stroke beyond the points.
    const QPointF c = f.frame.center();
    const double apex = c.x() - run / 2;
    QPainterPath lines;
    lines.moveTo(apex + run, c.y() - rise);
    lines.lineTo(apex, c.y());
    lines.lineTo(apex + run, c.y() + rise);
    return {outline(lines, w), {}};
}

// A rounded square with an arrow leaving it through its open top right corner: opening things.
Layers arrowUpForwardApp(const Frame& f) {
    const double w = f.grid.width(f.stroke);
    const QRectF box = strokeBox(pixelBox(f), w);
    // The square leaves the box's top right quarter to the arrow.
    const double inset = 0.22 * box.width();
    const QRectF square(box.left(), box.top() + inset, box.width() - inset, box.height() - inset);
    const double radius = std::max(0.0, 0.2 * f.point - w / 2);
    const double open = 0.4 * square.width();
    QPainterPath lines;
    lines.moveTo(square.right() - open, square.top());
    lines.lineTo(square.left() + radius, square.top());
    lines.quadTo(square.left(), square.top(), square.left(), square.top() + radius);
    lines.lineTo(square.left(), square.bottom() - radius);
    lines.quadTo(square.left(), square.bottom(), square.left() + radius, square.bottom());
    lines.lineTo(square.right() - radius, square.bottom());
    lines.quadTo(square.right(), square.bottom(), square.right(), square.bottom() - radius);
    lines.lineTo(square.right(), square.top() + open);
    // The arrow, from the square's middle to the box's corner, its head along the box's edges.
    const QPointF tip = box.topRight();
    const double head = 0.36 * box.width();
    lines.moveTo(square.center());
    lines.lineTo(tip);
    lines.moveTo(tip.x() - head, tip.y());
    lines.lineTo(tip);
    lines.lineTo(tip.x(), tip.y() + head);
    return {outline(lines, w), {}};
}

// Four rounded squares, outlined or filled.
Layers squareGrid(const Frame& f, bool filled) {
    const double w = f.grid.width(f.stroke);
    const QRectF box = pixelBox(f);
    const double side = std::min(box.width(), box.height());
    // The squares sit on whole pixels with a gap between them that centres them.
    const auto [gapStart, gap] = f.grid.centredX(box.left(), box.left() + side, 0.14 * f.point);
    const double square = gapStart - box.left();
    const double radius = 0.24 * square;
    QPainterPath squares;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QRectF r(box.left() + column * (square + gap), box.top() + row * (square + gap),
                           square, square);
            if (filled)
                squares.addRoundedRect(r, radius, radius);
            else
                squares.addRoundedRect(strokeBox(r, w), std::max(0.0, radius - w / 2),
                                       std::max(0.0, radius - w / 2));
        }
    }
    return {filled ? squares : outline(squares, w), {}};
}

struct Symbol {
    const char* name;
    // The box beside text of size 1.
    double width;
    double height;
    Layers (*shape)(const Frame&);
};

const std::array<Symbol, 10> kSymbols = {{
    {"plus", 0.9, 0.9, plus},
    {"dock.rectangle", 1.2, 0.95, dockRectangle},
    {"pencil", 0.95, 0.95, pencil},
    {"trash", 0.85, 1.0, trash},
    {"xmark.circle.fill", 1.0, 1.0, xmarkCircleFill},
    {"chevron.left", 0.6, 1.0, chevronLeft},
    {"checkmark.circle.fill", 1.0, 1.0, checkmarkCircleFill},
    {"square.grid.2x2", 1.0, 1.0, [](const Frame& f) { return squareGrid(f, false); }},
    {"square.grid.2x2.fill", 1.0, 1.0, [](const Frame& f) { return squareGrid(f, true); }},
    {"arrow.up.forward.app", 0.95, 0.95, arrowUpForwardApp},
}};

const Symbol* find(const QString& name) {
    for (const Symbol& symbol : kSymbols) {
        if (name == QLatin1String(symbol.name))
            return &symbol;
    }
    return nullptr;
}

// The line width for text of size 1: heavier weights draw thicker, as a font's strokes do.
double strokeFor(QFont::Weight weight) {
    return std::clamp(0.085 + (int(weight) - int(QFont::Normal)) * 0.000125, 0.05, 0.15);
}

} // namespace

namespace SystemSymbols {

QStringList names() {
    QStringList all;
    for (const Symbol& symbol : kSymbols)
        all.append(QLatin1String(symbol.name));
    return all;
}

QSizeF size(const QString& name, double pointSize) {
    const Symbol* symbol = find(name);
    if (!symbol || pointSize <= 0)
        return {};
    return {symbol->width * pointSize, symbol->height * pointSize};
}

void draw(QPainter& painter, const QRectF& box, const QString& name, QFont::Weight weight,
          const QList<QColor>& colors) {
    const Symbol* symbol = find(name);
    if (!symbol || box.isEmpty())
        return;
    const double point = std::min(box.width() / symbol->width, box.height() / symbol->height);
    QRectF frame(0, 0, symbol->width * point, symbol->height * point);
    frame.moveCenter(box.center());
    const Grid grid(painter);
    const Layers layers = symbol->shape(Frame{frame, point, point * strokeFor(weight), grid});

    const QColor front = colors.value(0, painter.pen().color());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (layers.mark.isEmpty()) {
        painter.fillPath(layers.shape, front);
    } else if (colors.size() >= 2) {
        // An opaque mark is laid over the whole shape, which leaves no seam along its edges; a
        // translucent one needs its place cut out, so that the shape does not show through.
        painter.fillPath(front.alpha() == 255 ? layers.shape : layers.shape.subtracted(layers.mark),
                         colors.at(1));
        painter.fillPath(layers.mark, front);
    } else {
        painter.fillPath(layers.shape.subtracted(layers.mark), front);
    }
    painter.restore();
}

QPixmap pixmap(const QString& name, double pointSize, QFont::Weight weight,
               const QList<QColor>& colors, qreal devicePixelRatio) {
    const QSizeF points = size(name, pointSize);
    if (points.isEmpty() || devicePixelRatio <= 0)
        return {};
    QPixmap image(int(std::ceil(points.width() * devicePixelRatio - 1e-9)),
                  int(std::ceil(points.height() * devicePixelRatio - 1e-9)));
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QRectF box(QPointF(), points);
    box.moveCenter(QRectF(QPointF(), image.deviceIndependentSize()).center());
    draw(painter, box, name, weight, colors);
    return image;
}

} // namespace SystemSymbols

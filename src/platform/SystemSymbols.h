#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

// The system's named symbols that the panel and the menu show ("plus", "trash", "pencil", …),
// drawn by our own painter as vector shapes, so they stay crisp at any scale and take any tint.
namespace SystemSymbols {

// Every name that can be drawn, in a fixed order.
QStringList names();

// The box the symbol takes when set beside text of `pointSize` (a pixel size at 1×), in points.
// Empty for a name that is not known.
QSizeF size(const QString& name, double pointSize);

// Draws the symbol centred in `box`, as large as fits while keeping its proportions. `weight`
// thickens the strokes as a font weight would. With one colour the whole symbol takes it; with
// two the symbol is drawn in layers: the first colour for the mark (the cross, the tick), the
// second for the shape behind it (the filled circle). An unknown name draws nothing.
void draw(QPainter& painter, const QRectF& box, const QString& name, QFont::Weight weight,
          const QList<QColor>& colors);

// The symbol at `size(name, pointSize)` in a transparent pixmap of that many points at the
// given device pixel ratio.
QPixmap pixmap(const QString& name, double pointSize, QFont::Weight weight,
               const QList<QColor>& colors, qreal devicePixelRatio);

} // namespace SystemSymbols

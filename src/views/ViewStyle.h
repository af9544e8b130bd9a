#pragma once

#include "platform/Appearance.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QPushButton;
class QPalette;
class QRectF;
class QWidget;

// The look the panel's views share: the system font at point sizes (one point is one
// device-independent pixel, for text too), the semantic colours taken from the palette (light or
// dark, after the desktop's appearance), and the outline that shows a drop will be taken.
namespace ViewStyle {

enum class Tone { Primary, Secondary, Error };

// The system font at `points` pixels and the weight.
QFont font(double points, QFont::Weight weight = QFont::Normal);

// The panel's colours in the light or the dark appearance: window, text (primary), placeholder
// (secondary) and highlight (accent) roles, with every text colour at 4.5:1 or more against the
// window.
QPalette palette(Appearance::Scheme scheme);
// Whether the palette is a dark one (its window colour is).
bool isDark(const QPalette& palette);

QColor primary(const QPalette& palette);
// Secondary text: the palette's placeholder colour.
QColor secondary(const QPalette& palette);
// The accent colour: the palette's highlight.
QColor accent(const QPalette& palette);
// The system's red for messages, in the palette's appearance.
QColor errorRed(const QPalette& palette);
QColor color(Tone tone, const QPalette& palette);

// A plain-text label in the system font, coloured by tone; the colour follows later changes of
// the palette it inherits.
QLabel* label(const QString& text, double points, QFont::Weight weight, Tone tone,
              QWidget* parent = nullptr);

// The panel's default button (the one Return runs): filled with the accent colour.
void markDefault(QPushButton* button);

// While a drag of files hovers a view that takes them: an inner stroke of width 2 in the accent
// colour, corner radius 14, inset by 3 from the view's edge.
void paintDropOutline(QPainter& painter, const QRectF& viewRect, const QPalette& palette);

// The widget has the keyboard in a window that takes it: a window that takes none (a
// snapshot's) shows no keyboard place.
bool hasKeyboardFocus(const QWidget* widget);

// The keyboard's place on a tile or control: an inner stroke of width 2 in the accent colour
// along the edge of `rect`, with that corner radius.
void paintFocusRing(QPainter& painter, const QRectF& rect, const QPalette& palette, double radius);

} // namespace ViewStyle

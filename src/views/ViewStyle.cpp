/*
 * Makes the light and dark palettes and derives from a palette the colours, labels, default
 * buttons and outlines that views draw with. The colour helpers read the palette they are given
 * and not the current scheme, so a view follows whatever it inherits. Two roles carry a meaning of
 * their own: PlaceholderText holds the secondary text colour and Highlight the accent. A widget
 * with colours of its own gets a PaletteKeeper, which works them out again at each palette change.
 */
#include "views/ViewStyle.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>

#include <functional>

namespace {

// The tables below fill these by position: the sixth triple is the accent, the last the link. A
// field added or moved here must be added or moved in both.
struct Colours {
    QColor window, text, secondary, base, button, accent, accentText, light, midlight, mid, dark,
        shadow, disabledText, link;
};

// Light: the familiar light window colours, with secondary text darkened to read at 4.5:1.
// Dark: the counterparts on a dark window.
const Colours kLight{{239, 239, 239}, {0, 0, 0},       {100, 100, 100}, {255, 255, 255},
                     {239, 239, 239}, {48, 140, 198},  {255, 255, 255}, {255, 255, 255},
                     {202, 202, 202}, {184, 184, 184}, {159, 159, 159}, {118, 118, 118},
                     {190, 190, 190}, {0, 88, 208}};
const Colours kDark{{38, 38, 38},   {230, 230, 230}, {157, 157, 157}, {28, 28, 28},  {58, 58, 58},
                    {36, 110, 200}, {255, 255, 255}, {80, 80, 80},    {63, 63, 63},  {46, 46, 46},
                    {26, 26, 26},   {0, 0, 0},       {110, 110, 110}, {90, 169, 255}};

// Reds that read at 4.5:1 or more on the window colours above.
const QColor kLightRed(215, 0, 21);
const QColor kDarkRed(255, 105, 97);

// Sets a widget's own colours again from the palette it inherits whenever that changes (the
// appearance switched). `apply` must leave an unchanged palette as it is: an equal palette sends
// no change, so the retint ends there.
class PaletteKeeper : public QObject {
  public:
    // The widget is the parent, so the keeper lives exactly as long as it is needed and nobody has
    // to hold it.
    PaletteKeeper(std::function<void(QWidget*)> apply, QWidget* widget)
        : QObject(widget), retint(std::move(apply)) {
        // Runs before the filter is installed, so this first change does not come back through
        // eventFilter.
        retint(widget);
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange && watched->isWidgetType())
            retint(static_cast<QWidget*>(watched));
        // The widget still has to handle the change itself, so the event is never swallowed.
        return false;
    }

  private:
    std::function<void(QWidget*)> retint;
};

// Comparing palettes looks at the colours alone, while the resolve mask records which roles the
// widget sets itself. Both are checked, so a colour that happens to equal the inherited one is
// still marked as the widget's own.
void setIfChanged(QWidget* widget, const QPalette& colours) {
    const QPalette& now = widget->palette();
    if (colours != now || colours.resolveMask() != now.resolveMask())
        widget->setPalette(colours);
}

} // namespace

namespace ViewStyle {

QPalette palette(Appearance::Scheme scheme) {
    const Colours& c = scheme == Appearance::Scheme::Dark ? kDark : kLight;
    QPalette colours;
    colours.setColor(QPalette::Window, c.window);
    colours.setColor(QPalette::WindowText, c.text);
    colours.setColor(QPalette::Base, c.base);
    colours.setColor(QPalette::AlternateBase, c.window);
    colours.setColor(QPalette::ToolTipBase, c.button);
    colours.setColor(QPalette::ToolTipText, c.text);
    colours.setColor(QPalette::PlaceholderText, c.secondary);
    colours.setColor(QPalette::Text, c.text);
    colours.setColor(QPalette::Button, c.button);
    colours.setColor(QPalette::ButtonText, c.text);
    colours.setColor(QPalette::BrightText, Qt::white);
    colours.setColor(QPalette::Light, c.light);
    colours.setColor(QPalette::Midlight, c.midlight);
    colours.setColor(QPalette::Mid, c.mid);
    colours.setColor(QPalette::Dark, c.dark);
    colours.setColor(QPalette::Shadow, c.shadow);
    colours.setColor(QPalette::Highlight, c.accent);
    colours.setColor(QPalette::HighlightedText, c.accentText);
    colours.setColor(QPalette::Link, c.link);
    colours.setColor(QPalette::LinkVisited, c.link);
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        colours.setColor(QPalette::Disabled, role, c.disabledText);
    colours.setColor(QPalette::Disabled, QPalette::Highlight, c.mid);
    return colours;
}

bool isDark(const QPalette& palette) {
    // The two windows have a lightness of 239 and 38, well to either side of the middle of the 0
    // to 255 range.
    return palette.color(QPalette::Window).lightness() < 128;
}

QFont font(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    // The size is set in pixels, so text does not grow with the screen's reported DPI; fractions
    // are rounded, 10.5 to 11.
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

QColor errorRed(const QPalette& palette) {
    return isDark(palette) ? kDarkRed : kLightRed;
}

QColor color(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::Primary:
        return primary(palette);
    case Tone::Secondary:
        return secondary(palette);
    case Tone::Error:
        return errorRed(palette);
    }
    return primary(palette);
}

QLabel* label(const QString& text, double points, QFont::Weight weight, Tone tone,
              QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Names typed by the user may contain markup characters; they are shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(points, weight));
    // Primary text is the inherited window text as it is.
    if (tone != Tone::Primary) {
        new PaletteKeeper(
            [tone](QWidget* widget) {
                QPalette colours = widget->palette();
                // The tone is read from the placeholder or window role, not from the WindowText
                // role written here, so running again gives the same colour and the retint comes
                // to rest.
                colours.setColor(QPalette::WindowText, color(tone, colours));
                setIfChanged(widget, colours);
            },
            label);
    }
    return label;
}

// The button wears the accent as its face: Highlight is copied to Button and HighlightedText to
// ButtonText. When the appearance switches, the copied roles stay as they were set while the
// highlight roles are inherited anew, so copying again brings the new accent.
void markDefault(QPushButton* button) {
    button->setDefault(true);
    new PaletteKeeper(
        [](QWidget* widget) {
            QPalette colours = widget->palette();
            // A disabled default button keeps the plain disabled look, so it does not read as
            // ready.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                colours.setColor(group, QPalette::Button,
                                 colours.color(group, QPalette::Highlight));
                colours.setColor(group, QPalette::ButtonText,
                                 colours.color(group, QPalette::HighlightedText));
            }
            setIfChanged(widget, colours);
        },
        button);
}

void paintDropOutline(QPainter& painter, const QRectF& viewRect, const QPalette& palette) {
    constexpr double inset = 3;
    // A view of 300 by 200 gets its ring inside 294 by 194.
    paintFocusRing(painter, viewRect.adjusted(inset, inset, -inset, -inset), palette, 14);
}

// A window flagged as not accepting focus gets no keyboard input, so a focus mark in it would
// mislead.
bool hasKeyboardFocus(const QWidget* widget) {
    return widget->hasFocus() &&
           !widget->window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, const QPalette& palette, double radius) {
    constexpr double width = 2;
    // A pen is centred on its path. Moving the path in by half the width keeps the whole stroke
    // inside the rectangle, and a radius of 14 drawn as 13 leaves the outer edge rounded at 14.
    const QRectF band = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent(palette), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(band, radius - width / 2, radius - width / 2);
    painter.restore();
}

} // namespace ViewStyle

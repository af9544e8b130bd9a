/*
 * Presents the hand-drawn tiles to Qt's accessibility. A factory recognises them by class name and
 * wraps each in an interface whose role and state come from the tile itself; its press and toggle
 * actions become mouse events sent to the tile, so they run the same code as a real click. The
 * factory is asked only once install has run.
 */
#include "views/TileAccessible.h"

#include "views/AppCell.h"
#include "views/DockPickCell.h"

#include <QMouseEvent>

namespace {

// Null leaves the object to Qt's other factories. Qt takes ownership of the interface returned.
QAccessibleInterface* tileInterface(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (key == QLatin1String("AppCell") || key == QLatin1String("DockPickCell"))
        return new TileAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// A press as the pointer gives it, so a tile reached by assistive technology acts as clicked.
void click(QWidget* tile) {
    const QPointF centre = QRectF(tile->rect()).center();
    const QPointF global = tile->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The button state of a release is what remains held afterwards, hence no button.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers before it returns, so events on the stack are enough.
    QCoreApplication::sendEvent(tile, &press);
    QCoreApplication::sendEvent(tile, &release);
}

} // namespace

TileAccessible::TileAccessible(QWidget* tile)
    : QAccessibleWidget(tile, qobject_cast<DockPickCell*>(tile) ? QAccessible::CheckBox
                                                                : QAccessible::Button) {}

void TileAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(tileInterface);
        return true;
    }();
    (void)installed;
}

bool TileAccessible::checkBox() const {
    return qobject_cast<const DockPickCell*>(object()) != nullptr;
}

QAccessible::State TileAccessible::state() const {
    QAccessible::State shown = QAccessibleWidget::state();
    if (const auto* cell = qobject_cast<const DockPickCell*>(object())) {
        shown.checkable = true;
        shown.checked = cell->picked();
        shown.disabled = cell->inGroup();
    }
    return shown;
}

QStringList TileAccessible::actionNames() const {
    const QString act = checkBox() ? toggleAction() : pressAction();
    return QStringList{act} + QAccessibleWidget::actionNames();
}

void TileAccessible::doAction(const QString& action) {
    // Either name clicks, although actionNames lists only the one that fits the tile.
    if (action == pressAction() || action == toggleAction()) {
        click(widget());
        return;
    }
    QAccessibleWidget::doAction(action);
}

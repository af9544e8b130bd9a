/*
 * Shows one app of a group as a tile and turns clicks, drags and menu choices into calls on the
 * shared panel controller and store. The tile never edits the group itself: it passes on the path
 * and group id it was made with. refresh caches the name and missing state that painting and the
 * tooltip read. A left press is remembered in pressAt, and then either moving far enough starts a
 * drag or releasing launches the app, never both. A drag carries the path as prefixed text, which
 * the tile it is dropped on decodes and hands to the store.
 */
#include "views/AppCell.h"

#include "panel/PanelController.h"
#include "platform/Apps.h"
#include "platform/Workspace.h"
#include "store/Store.h"
#include "views/AppIcon.h"
#include "views/SymbolButton.h"
#include "views/TileAccessible.h"
#include "views/ViewStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

constexpr double padding = 6;
constexpr double iconSide = 56;
constexpr double spacing = 3;
constexpr double namePoints = 11;
constexpr double nameWidth = 70;
constexpr double removePoints = 15;

// Shared by all tiles and kept outside them, so the count stays right even when the dragged tile
// is deleted before its drag ends.
int runningDrags = 0;

double nameHeight() {
    return std::ceil(QFontMetricsF(ViewStyle::font(namePoints)).height());
}

// The accent capsule that stands in the gap before a tile while a tile is dragged over it.
class DropMarker : public QWidget {
  public:
    explicit DropMarker(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through the marker to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::accent(palette()));
        const QRectF capsule = QRectF(rect());
        // A radius of half the width makes both ends half circles: 1.5 for the marker's width of
        // 3.
        painter.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    }
};

} // namespace

AppCell::AppCell(const QString& path, const QString& group, QWidget* parent)
    : AppCell(path, group, nullptr, parent) {}

AppCell::AppCell(const QString& path, const QString& group, IconCache* icons, QWidget* parent)
    : QWidget(parent), appPath(path), groupID(group), icon(path, iconSide, icons),
      removeControl(new SymbolButton(QStringLiteral("xmark.circle.fill"), removePoints,
                                     QFont::Normal, {Qt::white, QColor::fromRgbF(0.45, 0.45, 0.45)},
                                     QStringLiteral("Remove from group"), this)) {
    setFont(ViewStyle::font(namePoints));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAcceptDrops(true);
    // Tab stops on the grid once (the group view decides); the arrows move over the tiles.
    setFocusPolicy(Qt::StrongFocus);
    TileAccessible::install();
    refresh();
    removeControl->setFocusPolicy(Qt::NoFocus);
    // Hidden explicitly, because a child widget otherwise appears together with its parent;
    // setHover shows it. It takes no focus either, so the tile stays a single stop for the
    // keyboard.
    removeControl->hide();
    connect(removeControl, &QAbstractButton::clicked, this, &AppCell::remove);
}

void AppCell::refresh() {
    const App app = App::fromStoredPath(appPath);
    QString readName = Apps::displayName(app);
    const bool readMissing = Apps::isMissing(app);
    // An unchanged tile keeps its texts and is not repainted. The constructor's call gets past
    // this test for an app with a name, since shownName starts empty.
    if (readName == shownName && readMissing == missing)
        return;
    shownName = std::move(readName);
    missing = readMissing;
    setToolTip(tooltipText());
    setAccessibleName(shownName);
    setAccessibleDescription(tooltipText());
    update();
}

QString AppCell::tooltipText() const {
    return exists() ? name() : name() + QStringLiteral(" is no longer on this Mac");
}

QSize AppCell::sizeHint() const {
    return QSize(tileWidth, int(padding + iconSide + spacing + nameHeight() + padding));
}

bool AppCell::dragRunning() {
    return runningDrags > 0;
}

// The caller owns the returned object; startDrag passes it on to its QDrag.
QMimeData* AppCell::dragPayload() const {
    auto* payload = new QMimeData;
    payload->setText(payloadPrefix + appPath);
    return payload;
}

std::optional<QString> AppCell::pathFromPayload(const QString& text) {
    if (!text.startsWith(payloadPrefix))
        return std::nullopt;
    // "corvella-app:/Applications/A.app" gives "/Applications/A.app". The bare prefix gives an
    // empty path, which is not the same as nothing.
    return text.mid(payloadPrefix.size());
}

// The caller decides how long the menu lives. The actions are connected with the tile as receiver,
// so they do nothing once the tile is gone, even if the menu has another parent.
QMenu* AppCell::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("Open")), &QAction::triggered, this, &AppCell::launch);
    connect(menu->addAction(QStringLiteral("Open All Apps")), &QAction::triggered, this,
            &AppCell::openAll);
    connect(menu->addAction(QStringLiteral("Show in Finder")), &QAction::triggered, this,
            &AppCell::reveal);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Remove from Group")), &QAction::triggered, this,
            &AppCell::remove);
    return menu;
}

void AppCell::setHover(bool on) {
    if (hovered == on)
        return;
    hovered = on;
    removeControl->setVisible(on);
    update();
}

void AppCell::enterEvent(QEnterEvent* event) {
    setHover(true);
    QWidget::enterEvent(event);
}

void AppCell::leaveEvent(QEvent* event) {
    setHover(false);
    QWidget::leaveEvent(event);
}

void AppCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize button = removeControl->sizeHint();
    // Placed from the right edge, 2 in from the side and 1 from the top, so it follows the tile's
    // width.
    removeControl->setGeometry(width() - 2 - button.width(), 1, button.width(), button.height());
}

void AppCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (hovered) {
        QColor highlight = ViewStyle::primary(palette());
        highlight.setAlphaF(0.09f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlight);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    if (focusRingShown())
        ViewStyle::paintFocusRing(painter, QRectF(rect()), palette(), 10);
    const QRectF iconRect((width() - iconSide) / 2, padding, iconSide, iconSide);
    painter.save();
    // Only the icon of a missing app is dimmed; restore brings back full opacity for the name.
    painter.setOpacity(iconOpacity());
    icon.draw(painter, iconRect);
    painter.restore();

    painter.setFont(font());
    painter.setPen(ViewStyle::primary(palette()));
    // The limit of 70 in a tile 78 wide leaves at least 4 free on either side of the centred name.
    const QString shown = QFontMetricsF(font()).elidedText(name(), Qt::ElideRight, nameWidth);
    const QRectF nameRect(0, iconRect.bottom() + spacing, width(), nameHeight());
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, shown);
}

void AppCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void AppCell::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a start distance of 10, moving 6 right and 4 down
    // is enough.
    if (pressAt && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressAt).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Cleared before the drag, which blocks until it ends, so that no later move starts a
        // second drag and no release counts as a click.
        pressAt.reset();
        startDrag();
    }
}

void AppCell::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile cancels the click. After a drag has started pressAt is empty, so
    // this is false then too.
    const bool click = pressAt && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressAt.reset();
    if (click)
        launch();
}

bool AppCell::focusRingShown() const {
    return ViewStyle::hasKeyboardFocus(this) || keyCurrent;
}

void AppCell::setKeyCurrent(bool on) {
    if (keyCurrent == on)
        return;
    keyCurrent = on;
    update();
}

void AppCell::popupContextMenu() {
    QMenu* menu = makeContextMenu(this);
    // popup returns at once while the menu stays open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(rect().center()));
}

void AppCell::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for by key opens at the tile's middle, wherever the pointer happens to be.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        popupContextMenu();
        return;
    }
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void AppCell::startDrag() {
    auto* drag = new QDrag(this);
    drag->setMimeData(dragPayload());
    drag->setPixmap(grab());
    drag->setHotSpot(mapFromGlobal(QCursor::pos()));
    // exec handles events until the drop, and the tile can be deleted in that time. After it,
    // members may be touched only when this guarded pointer is still set.
    const QPointer<AppCell> self(this);
    ++runningDrags;
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // Counted down before dragEnded is emitted, so a listener that asks dragRunning no longer
    // finds this drag.
    --runningDrags;
    if (self) {
        // Enter and leave events can be missed during a drag, so the hover state is worked out
        // again from where the pointer is now.
        setHover(rect().contains(mapFromGlobal(QCursor::pos())));
        Q_EMIT dragEnded();
    }
}

void AppCell::showMarker(bool on) {
    markerShown = on;
    if (!on) {
        // Deleting also empties the guarded pointer, so the next call with true makes a new
        // marker, and a repeated call with false deletes null, which is harmless.
        delete marker;
        return;
    }
    // The marker stands in the gap before the tile, outside the tile itself, so it lives on
    // the window above the tiles.
    QWidget* host = window();
    if (!marker)
        marker = new DropMarker(host);
    constexpr int inset = 8;
    // Three to the left of the tile and 8 below its top, in the window's coordinates. With the
    // inset at both ends, a tile 85 high gets a marker 69 high.
    const QPoint origin = mapTo(host, QPoint(-3, inset));
    marker->setGeometry(origin.x(), origin.y(), 3, height() - 2 * inset);
    marker->raise();
    marker->show();
}

void AppCell::dragEnterEvent(QDragEnterEvent* event) {
    // Tiles take the in-panel payload, which is plain text; files dragged in from elsewhere are
    // for the group view around them.
    const QMimeData* dropped = event->mimeData();
    if (!dropped->hasText() || dropped->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    showMarker(true);
}

void AppCell::dragLeaveEvent(QDragLeaveEvent* event) {
    showMarker(false);
    QWidget::dragLeaveEvent(event);
}

void AppCell::dropEvent(QDropEvent* event) {
    // A drop comes instead of a leave event, so the marker has to be taken away here as well.
    showMarker(false);
    const QMimeData* dropped = event->mimeData();
    if (dropped->formats().isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Text without the prefix did not come from a tile and moves nothing.
    const std::optional<QString> dragged = pathFromPayload(dropped->text());
    if (!dragged)
        return;
    // The store changes after the drop has finished, never while the drag is being delivered.
    QTimer::singleShot(0, qApp, [dragged = *dragged, before = appPath, group = groupID] {
        // The values are copies and the timer's context is the application, so the move still runs
        // if this tile is deleted first. The group is the one of the tile dropped on, as the
        // payload names only a path.
        Store::shared().move(dragged, before, group);
    });
}

void AppCell::launch() {
    PanelController::shared().launch(appPath);
}

// Does nothing when the group has been deleted since the tile was made.
void AppCell::openAll() {
    // The group as the store holds it now, not as the tile was made.
    if (const std::optional<AppGroup> group = Store::shared().group(groupID))
        PanelController::shared().openAll(*group);
}

void AppCell::remove() {
    Store::shared().remove(appPath, groupID);
}

void AppCell::reveal() {
    PanelController::shared().close(false);
    Workspace::revealInFileManager(appPath);
}

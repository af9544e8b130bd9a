/*
 * Shows a row of tiles along a screen edge and turns clicks, drops and hovering into launches,
 * opened files and tooltips. The spans in rest hold the tiles at normal size, while current holds
 * what is painted and hit-tested. The window's shape is derived from revealed, hovering and
 * amount: pointer and drag handlers change these through pointerIn() and pointerOut(), and
 * applyShape() then fits geometry, mask and current to the result. start() has to run once first,
 * because it fills the metrics, spans and icons that the handlers read. Started process ids are
 * kept per tile and polled by a timer until they end.
 */
#include "DockWindow.h"

#include "TileLauncher.h"

#include "platform/FileIcons.h"

#include <QBitmap>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>
#include <QUrl>

#include <cmath>

namespace {

// Thickness of the hidden window in logical pixels. reserveStrip() keeps the same amount free
// under autohide, so the reserved space matches what the strip covers.
constexpr int kStripThickness = 4;
constexpr int kGrowMs = 140;
// Longer than kGrowMs, so the tiles normally finish shrinking before the window folds into its
// strip.
constexpr int kHideDelayMs = 300;
const QColor kShelf(38, 40, 47);
const QColor kShelfEdge(255, 255, 255, 46);
const QColor kStrip(70, 74, 84);
const QColor kHighlight(255, 255, 255, 60);
const QColor kDot(235, 238, 245);

// Returns the absolute paths of the local files in a drag, in the order given and with duplicates
// kept. URLs that are not local files are skipped, so a mixed drag yields just its files, and null
// data or data without URLs yields an empty list, which the drag handlers take as nothing to open.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    return files;
}

} // namespace

// The list of process ids is sized from the member tiles, not from shown, which has been moved
// from by then. This relies on tiles being declared before running in the class.
DockWindow::DockWindow(QList<ShownTile> shown, const DockSettings& chosen)
    : tiles(std::move(shown)), settings(chosen), running(tiles.size()) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt does not clear the window before painting, so paintEvent() has to cover the whole
    // rectangle in each shape.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events would arrive only while a button is held, and the tiles could
    // not follow the pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Dock"));

    growth.setDuration(kGrowMs);
    growth.setEasingCurve(QEasingCurve::OutCubic);
    connect(&growth, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        amount = value.toReal();
        layOut();
    });
    // The window keeps its grown frame while the tiles shrink. Once amount has reached 0, this
    // call returns it to the resting frame and puts the mask back.
    connect(&growth, &QVariantAnimation::finished, this, [this] { applyShape(); });
    hideTimer.setSingleShot(true);
    hideTimer.setInterval(kHideDelayMs);
    connect(&hideTimer, &QTimer::timeout, this, [this] {
        // The state is checked again when the timer fires, so the window does not fold away under
        // a pointer or a drag that is over a tile.
        if (hovering || dropTarget >= 0)
            return;
        revealed = false;
        applyShape();
    });
    runningTimer.setInterval(1000);
    connect(&runningTimer, &QTimer::timeout, this, [this] { pruneRunning(); });
}

// The order matters: the metrics need the screen's size, the resting spans need the metrics, and
// the icons need both the metrics and dpr. With autohide the window first appears as the strip,
// since revealed is set before the first frame is computed.
void DockWindow::start() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    dpr = primary ? primary->devicePixelRatio() : 1;
    const int room = settings.edge == DockEdge::Bottom ? screen.width() : screen.height();
    metrics = DockLayout::metrics(tiles, settings, room);
    rest = DockLayout::resting(tiles, metrics);
    current = rest;
    length = DockLayout::restingLength(rest, metrics);
    revealed = !settings.autohide;
    loadIcons();

    // Qt's dock attribute and these hints must be in place before the window is first mapped.
    if (!hints.available())
        std::fprintf(stderr, "Dock: not on X11; the window is shown without dock hints\n");
    setGeometry(frameFor(shape()));
    hints.markAsDock(winId());
    reserveStrip();
    publishTiles();
    applyShape();
    show();
}

// main calls this after the event loop has ended, while the window still exists.
void DockWindow::withdraw() {
    hints.withdrawWorkArea();
}

// Appends one small and one large pixmap for each tile, spacers included, so that both lists share
// their indexes with tiles. A second call would append again and leave the earlier images in use.
void DockWindow::loadIcons() {
    // Rounded up so that an icon is not short of pixels: a tile of 50 at a ratio of 1.25 needs
    // 62.5 and gets 63.
    const int smallPx = int(std::ceil(metrics.tile * dpr));
    const int largePx = int(std::ceil(metrics.large * dpr));
    for (const ShownTile& tile : tiles) {
        QImage smallImage, largeImage;
        if (tile.kind == TileKind::Missing ||
            (tile.kind == TileKind::Other && tile.path.isEmpty())) {
            smallImage = FileIcons::genericIcon(smallPx);
            largeImage = FileIcons::genericIcon(largePx);
        } else if (tile.kind != TileKind::Spacer) {
            smallImage = FileIcons::iconForFile(tile.path, smallPx);
            if (largePx != smallPx)
                largeImage = FileIcons::iconForFile(tile.path, largePx);
        }
        QPixmap smallPixmap = QPixmap::fromImage(smallImage);
        // A null large image means that the sizes are equal, that the lookup gave none or that the
        // tile is a spacer; the small pixmap then serves for both.
        QPixmap largePixmap = largeImage.isNull() ? smallPixmap : QPixmap::fromImage(largeImage);
        smallPixmap.setDevicePixelRatio(dpr);
        largePixmap.setDevicePixelRatio(dpr);
        small.append(smallPixmap);
        large.append(largePixmap);
    }
}

// The shape is computed on demand and not stored, so code that changes revealed, hovering or
// amount has to call applyShape() when the result may differ. Being hidden wins over everything
// else. The test on amount keeps the window grown after the pointer has left, until the tiles have
// shrunk.
DockWindow::Shape DockWindow::shape() const {
    if (!revealed)
        return Shape::Strip;
    if (settings.magnification && metrics.large > metrics.tile && (hovering || amount > 0))
        return Shape::Grown;
    return Shape::Resting;
}

// Places the window flush with its edge and centred along it, in logical pixels. On a 1920 by 1080
// screen at the origin, a bottom shelf 600 long and 64 thick gets x = (1920 - 600) / 2 = 660 and y
// = 1080 - 64 = 1016.
QRect DockWindow::frameFor(Shape which) const {
    int thickness = metrics.thickness();
    int extent = length;
    if (which == Shape::Strip)
        thickness = kStripThickness;
    if (which == Shape::Grown) {
        thickness = metrics.large + 2 * metrics.pad;
        // Room is added equally at both ends, so the centre stays where it was when the window
        // grows.
        extent = length + 2 * DockLayout::growth(metrics, int(tiles.size()));
    }
    switch (settings.edge) {
    case DockEdge::Left:
        return {screen.x(), screen.y() + (screen.height() - extent) / 2, thickness, extent};
    case DockEdge::Right:
        return {screen.x() + screen.width() - thickness,
                screen.y() + (screen.height() - extent) / 2, thickness, extent};
    case DockEdge::Bottom:
        break;
    }
    return {screen.x() + (screen.width() - extent) / 2, screen.y() + screen.height() - thickness,
            extent, thickness};
}

// Makes up for the extra room at the ends of the grown window. With a length of 600 and a growth
// of 40, the window starts at 620 instead of 660, and the origin of 40 keeps the resting shelf at
// 660 on the screen.
qreal DockWindow::restingOrigin() const {
    return shape() == Shape::Grown ? DockLayout::growth(metrics, int(tiles.size())) : 0;
}

// Rectangles in window coordinates, with the same indexes as tiles. They depend on the window's
// present size, so the geometry has to match shape() when this is called.
QList<QRectF> DockWindow::tileRects() const {
    QList<QRectF> rects;
    const QSize window = size();
    const qreal origin = restingOrigin();
    for (qsizetype i = 0; i < current.size(); ++i) {
        const DockLayout::Span& span = current[i];
        rects.append(DockLayout::toWindow(settings.edge, window, origin + span.start, span.size,
                                          metrics.pad, span.size));
    }
    return rects;
}

// The shelf stretches with the tiles: it runs from the first to the last one plus a pad at each
// end. Tiles from 8 to 592 with a pad of 8 give a start of 0 and an extent of 600. With no tiles
// it falls back to the resting length.
QRectF DockWindow::shelfRect() const {
    const qreal origin = restingOrigin();
    qreal start = origin, extent = length;
    if (!current.isEmpty()) {
        start = origin + current.first().start - metrics.pad;
        extent = current.last().end() - current.first().start + 2 * metrics.pad;
    }
    return DockLayout::toWindow(settings.edge, size(), start, extent, 0, metrics.thickness());
}

// Turns a window position into one on the resting shelf, the scale that rest and pointer use. With
// an origin of 40, x = 100 in the grown window becomes 60, which is what the same screen point
// gives in the resting window.
qreal DockWindow::along(QPointF local) const {
    const qreal position = settings.edge == DockEdge::Bottom ? local.x() : local.y();
    return position - restingOrigin();
}

// Returns -1 for gaps, spacers and the strip. The strip needs its own test because current still
// holds the tiles' spans while none of them is painted.
int DockWindow::tileAt(QPointF local) const {
    if (shape() == Shape::Strip)
        return -1;
    const QList<QRectF> rects = tileRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (tiles[i].kind != TileKind::Spacer && rects[i].contains(local))
            return int(i);
    }
    return -1;
}

// Recomputes the tiles without touching geometry or mask, so it can run on each animation step and
// pointer move.
void DockWindow::layOut() {
    current = DockLayout::magnified(rest, metrics, pointer, amount);
    update();
}

// Brings the window into line with shape(). Only the resting shape is masked: the strip is a plain
// rectangle, and the grown window paints a picture of the screen around its shelf instead.
void DockWindow::applyShape() {
    const Shape now = shape();
    const QRect frame = frameFor(now);
    if (geometry() != frame)
        setGeometry(frame);
    current = now == Shape::Grown ? DockLayout::magnified(rest, metrics, pointer, amount) : rest;
    if (now == Shape::Resting) {
        // Without a compositor the window cannot be see-through, so its corners are cut away.
        QBitmap bitmap(frame.size());
        // Pixels left at color0 are cut from the window and those painted in color1 stay, so the
        // bitmap has to be cleared before the rounded shape is drawn.
        bitmap.fill(Qt::color0);
        QPainter painter(&bitmap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        // paintEvent() uses the same factor for the outline, and the two have to agree or the
        // border would not follow the cut corners.
        const qreal radius = metrics.tile * 0.26;
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame.size())), radius, radius);
        painter.end();
        setMask(bitmap);
    } else {
        clearMask();
    }
    update();
}

// Works in the root window's pixels, hence the multiplication by dpr. The span along the edge
// comes from the resting frame whatever the present shape, so growing or hiding does not move
// other windows.
void DockWindow::reserveStrip() {
    const int reserved =
        int(std::lround((settings.autohide ? kStripThickness : metrics.thickness()) * dpr));
    const QRect frame = frameFor(Shape::Resting);
    const QSize root = hints.available() ? hints.rootSize() : (screen.size() * dpr);
    const auto px = [this](int logical) { return int(std::lround(logical * dpr)); };
    QRect workArea(QPoint(0, 0), root);
    switch (settings.edge) {
    case DockEdge::Left:
        hints.reserve(winId(), X11DockHints::Side::Left, px(screen.x()) + reserved, px(frame.y()),
                      px(frame.y() + frame.height()) - 1);
        workArea.setLeft(px(screen.x()) + reserved);
        break;
    case DockEdge::Right: {
        // Counted from the root window's edge, not the screen's. With a root 3200 wide, a screen
        // ending at 1920 and 64 reserved, this is 1280 + 64 = 1344.
        const int fromRight = root.width() - px(screen.x() + screen.width()) + reserved;
        hints.reserve(winId(), X11DockHints::Side::Right, fromRight, px(frame.y()),
                      px(frame.y() + frame.height()) - 1);
        workArea.setRight(root.width() - fromRight - 1);
        break;
    }
    case DockEdge::Bottom: {
        const int fromBottom = root.height() - px(screen.y() + screen.height()) + reserved;
        hints.reserve(winId(), X11DockHints::Side::Bottom, fromBottom, px(frame.x()),
                      px(frame.x() + frame.width()) - 1);
        // QRect's bottom is the last row inside it, hence the - 1: a root 1080 high with 64
        // reserved gives 1015, which leaves 1016 rows.
        workArea.setBottom(root.height() - fromBottom - 1);
        break;
    }
    }
    // With a window manager the work area is its to compute, from the strut.
    if (hints.available() && !hints.windowManagerRunning())
        hints.publishWorkArea(workArea);
}

// Writes one line for each tile that is no spacer: x, y, width and height in root pixels, a tab,
// then the escaped path. The positions are those at rest, and start() publishes them once, so they
// do not follow magnification or hiding.
void DockWindow::publishTiles() {
    const QRect frame = frameFor(Shape::Resting);
    QString text;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (tiles[i].kind == TileKind::Spacer)
            continue;
        const QRectF local = DockLayout::toWindow(settings.edge, frame.size(), rest[i].start,
                                                  rest[i].size, metrics.pad, rest[i].size);
        const QRectF global = local.translated(frame.topLeft());
        const QRect pixels(int(std::lround(global.x() * dpr)), int(std::lround(global.y() * dpr)),
                           int(std::lround(global.width() * dpr)),
                           int(std::lround(global.height() * dpr)));
        // The path is filled in last, because a later arg() would replace any %1 or similar that
        // the path itself contains.
        text += QStringLiteral("%1 %2 %3 %4\t%5\n")
                    .arg(pixels.x())
                    .arg(pixels.y())
                    .arg(pixels.width())
                    .arg(pixels.height())
                    .arg(DockTiles::escaped(tiles[i].path));
    }
    hints.setText(winId(), "_CORVELLA_DOCK_TILES", text.toUtf8());
}

void DockWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (shape() == Shape::Strip) {
        painter.fillRect(rect(), kStrip);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = metrics.tile * 0.26;
    const QRectF shelf = shelfRect();
    // Lighter towards the open side, as if lit from above the screen's edge.
    QLinearGradient shade;
    switch (settings.edge) {
    case DockEdge::Left:
        shade = QLinearGradient(shelf.topRight(), shelf.topLeft());
        break;
    case DockEdge::Right:
        shade = QLinearGradient(shelf.topLeft(), shelf.topRight());
        break;
    case DockEdge::Bottom:
        shade = QLinearGradient(shelf.topLeft(), shelf.bottomLeft());
        break;
    }
    shade.setColorAt(0, kShelf.lighter(150));
    shade.setColorAt(1, kShelf);
    if (shape() == Shape::Grown) {
        // What lay under the grown window when it grew, so the tiles seem to rise off the shelf.
        painter.drawPixmap(rect(), backdrop);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(shelf, radius, radius);
    } else {
        // The whole rectangle can be filled here, since the mask already cuts the corners.
        painter.fillRect(rect(), shade);
    }
    painter.setPen(QPen(kShelfEdge, 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its outline, so moving the outline in by half a pixel keeps the
    // line wholly inside the shelf.
    painter.drawRoundedRect(shelf.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QList<QRectF> rects = tileRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const ShownTile& tile = tiles[i];
        if (tile.kind == TileKind::Spacer)
            continue;
        const QRectF r = rects[i];
        if (i == dropTarget || i == pressed) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kHighlight);
            const qreal grow = metrics.pad * 0.5;
            painter.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), radius * 0.7,
                                    radius * 0.7);
        }
        // The same condition gives a tile the generic icon in loadIcons(); keep the two in step.
        const bool dim =
            tile.kind == TileKind::Missing || (tile.kind == TileKind::Other && tile.path.isEmpty());
        painter.setOpacity(dim ? 0.4 : 1.0);
        // At normal size the small pixmap is drawn without scaling and stays sharp; any other size
        // is scaled from the large one. The tolerance absorbs rounding in the computed spans.
        const bool atRest = std::abs(r.width() - metrics.tile) < 0.01;
        painter.drawPixmap(r, atRest ? small[i] : large[i], QRectF());
        painter.setOpacity(1.0);
        if (!running[i].isEmpty()) {
            // The dot sits midway in the pad between the tile and the screen edge. A pad of 8
            // gives a radius of 2.24, while a pad of 4 would give 1.12 and is raised to 1.5.
            const qreal dot = std::max(1.5, metrics.pad * 0.28);
            QPointF centre;
            switch (settings.edge) {
            case DockEdge::Left:
                centre = {metrics.pad / 2.0, r.center().y()};
                break;
            case DockEdge::Right:
                centre = {width() - metrics.pad / 2.0, r.center().y()};
                break;
            case DockEdge::Bottom:
                centre = {r.center().x(), height() - metrics.pad / 2.0};
                break;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(kDot);
            painter.drawEllipse(centre, dot, dot);
        }
    }
}

// Reveals the window and starts the growth. The old shape is taken before the flags change, since
// shape() answers differently afterwards.
void DockWindow::pointerIn() {
    hideTimer.stop();
    const Shape before = shape();
    revealed = true;
    hovering = true;
    if (settings.magnification && metrics.large > metrics.tile) {
        if (before != Shape::Grown) {
            const QRect grown = frameFor(Shape::Grown);
            // The picture has to be taken before applyShape() enlarges the window, or the window
            // would be in its own backdrop at full size. The offsets are relative to the screen's
            // corner.
            if (QScreen* primary = QGuiApplication::primaryScreen())
                backdrop = primary->grabWindow(0, grown.x() - screen.x(), grown.y() - screen.y(),
                                               grown.width(), grown.height());
        }
        animateTo(1);
    }
    if (shape() != before)
        applyShape();
}

// Drops any press, so leaving the window cancels a click. While amount is above 0 the window stays
// grown, and the end of the animation brings it back to rest.
void DockWindow::pointerOut() {
    hovering = false;
    pressed = -1;
    if (settings.magnification && amount > 0)
        animateTo(0);
    else
        applyShape();
    if (settings.autohide)
        hideTimer.start();
}

// Starts from the present amount, so a reversal does not jump: leaving at 0.4 runs from 0.4 down
// to 0.
void DockWindow::animateTo(qreal target) {
    growth.stop();
    growth.setStartValue(amount);
    growth.setEndValue(target);
    growth.start();
}

void DockWindow::setPointer(QPointF local) {
    pointer = along(local);
    if (shape() == Shape::Grown)
        layOut();
}

void DockWindow::enterEvent(QEnterEvent* event) {
    pointerIn();
    // The global position is mapped only now, because pointerIn() may have moved and resized the
    // window, which makes the event's local position out of date.
    setPointer(mapFromGlobal(event->globalPosition()));
}

void DockWindow::leaveEvent(QEvent*) {
    // A window that grows under the pointer can report a leave that is none.
    const QRegion shown = mask().isEmpty() ? QRegion(rect()) : mask();
    // An unmasked window has an empty mask, for which the full rectangle stands in. A leave is
    // believed if the pointer is outside that region or the window is only a strip.
    if (shape() != Shape::Strip && shown.contains(mapFromGlobal(QCursor::pos())))
        return;
    pointerOut();
}

void DockWindow::mouseMoveEvent(QMouseEvent* event) {
    // dropEvent() ends with pointerOut() even if the pointer is still over the window; the next
    // move then counts as entering.
    if (!hovering)
        pointerIn();
    setPointer(event->position());
}

void DockWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed = tileAt(event->position());
    update();
}

void DockWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int released = tileAt(event->position());
    // The press is cleared before any return, so the highlight goes away even when the click comes
    // to nothing.
    const int was = std::exchange(pressed, -1);
    update();
    // Press and release must hit the same tile. The test for a negative index is needed too, since
    // a press and release in a gap would match as -1 and index tiles with it.
    if (released < 0 || released != was)
        return;
    const ShownTile& tile = tiles[released];
    switch (tile.kind) {
    case TileKind::App:
        if (const auto pid = TileLauncher::start(tile.path, {})) {
            // Appended, as an app may be started several times; its dot stays until the last of
            // these processes has ended.
            running[released].append(*pid);
            runningTimer.start();
        }
        break;
    case TileKind::Folder:
        TileLauncher::open(tile.path);
        break;
    case TileKind::Other:
        if (!tile.path.isEmpty() && QFileInfo::exists(tile.path))
            TileLauncher::open(tile.path);
        break;
    case TileKind::Missing:
    case TileKind::Spacer:
        break;
    }
}

// The files are kept for dropEvent(), which may need them. A drag without local files is refused
// before it can reveal or grow the window.
void DockWindow::dragEnterEvent(QDragEnterEvent* event) {
    draggedFiles = droppedFiles(event->mimeData());
    if (draggedFiles.isEmpty()) {
        event->ignore();
        return;
    }
    pointerIn();
    event->acceptProposedAction();
}

void DockWindow::dragMoveEvent(QDragMoveEvent* event) {
    setPointer(event->position());
    const int tile = tileAt(event->position());
    // Only app tiles accept files, so folders, gaps and other tiles neither light up nor take the
    // drop.
    const int target = tile >= 0 && tiles[tile].kind == TileKind::App ? tile : -1;
    if (target != dropTarget) {
        dropTarget = target;
        update();
    }
    if (target >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DockWindow::dragLeaveEvent(QDragLeaveEvent*) {
    dropTarget = -1;
    pointerOut();
}

void DockWindow::dropEvent(QDropEvent* event) {
    // Looked up first, while the layout is still the one the user aimed at; pointerOut() may
    // change it.
    const int tile = tileAt(event->position());
    dropTarget = -1;
    // Qt's X11 drop can come without the data it had while the drag went on; it is the same
    // drag, so the files read on entering stand in.
    QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        files = draggedFiles;
    if (tile < 0 || tiles[tile].kind != TileKind::App || files.isEmpty()) {
        event->ignore();
        pointerOut();
        return;
    }
    event->acceptProposedAction();
    if (const auto pid = TileLauncher::start(tiles[tile].path, files)) {
        running[tile].append(*pid);
        runningTimer.start();
    }
    pointerOut();
}

bool DockWindow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int tile = tileAt(help->pos());
        if (tile >= 0 && !tiles[tile].label.isEmpty())
            QToolTip::showText(help->globalPos(), tiles[tile].label, this,
                               tileRects()[tile].toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// Forgets processes that have ended and repaints if any did. The timer stops when none is left,
// and the next launch starts it again.
void DockWindow::pruneRunning() {
    bool changed = false;
    bool any = false;
    for (QList<qint64>& pids : running) {
        const qsizetype before = pids.size();
        // An id has to be dropped as soon as running() returns false: the child is reaped by then,
        // and the system may give its number to another process.
        pids.removeIf([](qint64 pid) { return !TileLauncher::running(pid); });
        changed = changed || pids.size() != before;
        any = any || !pids.isEmpty();
    }
    if (!any)
        runningTimer.stop();
    if (changed)
        update();
}

#include "views/ScrollGrid.h"

#include "views/ViewStyle.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// The least the grid shrinks to: about one row of tiles.
constexpr int kMinimumRoom = 80;

// A thin bar drawn as a rounded thumb alone; the style still decides where the thumb is, so
// dragging it and clicking beside it work as on any scroll bar.
class ThinBar : public QScrollBar {
  public:
    explicit ThinBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
        setFixedWidth(ScrollGrid::barWidth);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                    QStyle::SC_ScrollBarSlider, this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = ViewStyle::secondary(palette());
        tint.setAlphaF(isSliderDown() || underMouse() ? 0.8f : 0.5f);
        const QRectF box = QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, box.width() / 2, box.width() / 2);
    }
};

} // namespace

ScrollGrid::ScrollGrid(QWidget* grid, int gutterWidth, QWidget* barHost, QWidget* parent)
    : QScrollArea(parent), gutter(gutterWidth), host(barHost), overlay(new ThinBar(barHost)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar of the area itself would take the tiles' room: the thin one beside it shows the
    // same range instead. The hidden one still takes the wheel.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Expanding, so that the view's layout hands the grid the height the panel has.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setWidgetResizable(true);
    // The panel's background shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(grid);
    grid->setAutoFillBackground(false);
    grid->installEventFilter(this);
    for (QObject* child : grid->children())
        watch(child);

    QScrollBar* own = verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, overlay.data(), [this](int minimum, int maximum) {
        overlay->setRange(minimum, maximum);
        overlay->setPageStep(verticalScrollBar()->pageStep());
        overlay->setSingleStep(verticalScrollBar()->singleStep());
        placeBar();
    });
    connect(own, &QScrollBar::valueChanged, overlay.data(), &QScrollBar::setValue);
    connect(overlay.data(), &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    overlay->hide();

    // A tile that takes the keyboard comes into view, however the focus got there.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        QWidget* content = widget();
        if (!now || !content || !content->isAncestorOf(now))
            return;
        QWidget* cell = now;
        while (cell->parentWidget() != content)
            cell = cell->parentWidget();
        reveal(cell);
    });

    dragTimer.setInterval(dragStepMs);
    connect(&dragTimer, &QTimer::timeout, this, &ScrollGrid::stepDrag);
}

ScrollGrid::~ScrollGrid() {
    delete overlay.data();
}

QSize ScrollGrid::sizeHint() const {
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const QSize whole =
        content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
    return whole;
}

QSize ScrollGrid::minimumSizeHint() const {
    const QSize whole = sizeHint();
    return QSize(whole.width(), std::min(whole.height(), kMinimumRoom));
}

void ScrollGrid::reveal(QWidget* cell) {
    if (!cell || !widget() || !widget()->isAncestorOf(cell))
        return;
    ensureWidgetVisible(cell, 0, 0);
}

void ScrollGrid::watch(QObject* child) {
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool ScrollGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent*>(event)->child());
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* over = static_cast<QWidget*>(watched);
        const QPointF at = static_cast<QDropEvent*>(event)->position();
        dragAt(over->mapTo(viewport(), at.toPoint()));
        break;
    }
    case QEvent::DragLeave:
    case QEvent::Drop:
        // Leaving one tile for the next brings the next one's move at once.
        dragTimer.stop();
        dragDirection = 0;
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void ScrollGrid::dragAt(QPoint inViewport) {
    const int height = viewport()->height();
    dragDirection = inViewport.y() < dragEdge ? -1 : inViewport.y() >= height - dragEdge ? 1 : 0;
    if (dragDirection == 0)
        dragTimer.stop();
    else if (!dragTimer.isActive())
        dragTimer.start();
}

void ScrollGrid::stepDrag() {
    QScrollBar* own = verticalScrollBar();
    const int before = own->value();
    own->setValue(before + dragDirection * dragStep);
    if (own->value() == before)
        dragTimer.stop();
}

void ScrollGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeBar();
}

void ScrollGrid::moveEvent(QMoveEvent* event) {
    QScrollArea::moveEvent(event);
    placeBar();
    // A folder between the area and the bar's host may still be on its way to its place.
    if (parentWidget() != host)
        QTimer::singleShot(0, this, &ScrollGrid::placeBar);
}

void ScrollGrid::placeBar() {
    if (!overlay || !host || (this != host && !host->isAncestorOf(this)))
        return;
    const QPoint topRight = mapTo(host, QPoint(width(), 0));
    overlay->setGeometry(topRight.x() + (gutter - barWidth) / 2, topRight.y(), barWidth, height());
    const bool needed = verticalScrollBar()->maximum() > 0;
    overlay->setVisible(needed);
    if (needed)
        overlay->raise();
}

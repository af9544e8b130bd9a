#pragma once

#include "DockLayout.h"
#include "DockTiles.h"
#include "X11DockHints.h"

#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// The Dock's window: a shelf of tiles along one edge of the primary screen that reserves its strip
// of the screen, hides itself when asked to and grows the tiles under the pointer.
class DockWindow : public QWidget {
  public:
    DockWindow(QList<ShownTile> tiles, const DockSettings& settings);

    // Lays out, reserves the strip and shows the window.
    void start();
    // Takes back the work area it published.
    void withdraw();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

  private:
    enum class Shape { Strip, Resting, Grown };

    void layOut();
    void loadIcons();
    void reserveStrip();
    void applyShape();
    void setPointer(QPointF local);
    void pointerIn();
    void pointerOut();
    void animateTo(qreal target);

    Shape shape() const;
    QRect frameFor(Shape shape) const;
    // Where the shelf at rest starts, along the shelf, inside the window as it is now.
    qreal restingOrigin() const;
    QList<QRectF> tileRects() const;
    QRectF shelfRect() const;
    int tileAt(QPointF local) const;
    qreal along(QPointF local) const;
    void publishTiles();
    void pruneRunning();

    QList<ShownTile> tiles;
    DockSettings settings;
    X11DockHints hints;
    DockLayout::Metrics metrics;
    QList<DockLayout::Span> rest;
    QList<DockLayout::Span> current;
    QRect screen;
    int length = 0;
    qreal dpr = 1;

    QList<QPixmap> small;
    QList<QPixmap> large;
    QPixmap backdrop;
    QList<QList<qint64>> running;

    bool revealed = true;
    bool hovering = false;
    qreal pointer = 0;
    qreal amount = 0;
    int pressed = -1;
    int dropTarget = -1;
    QStringList draggedFiles;
    QVariantAnimation growth;
    QTimer hideTimer;
    QTimer runningTimer;
};

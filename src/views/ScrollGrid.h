#pragma once

#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <optional>

// A grid of tiles that scrolls vertically once the panel has less room than the grid is tall:
// no frame, the panel's own background, and a thin scroll bar in the view's right padding beside
// it, so that it never covers a tile and the view keeps its width. Its fitting size is the whole
// grid; the panel's height decides how much of it shows. A tile that takes the keyboard focus is
// scrolled into view, and a drag hovering near the top or bottom edge scrolls that way.
class ScrollGrid : public QScrollArea {
    Q_OBJECT

  public:
    // How close to an edge a drag scrolls, and how far each step goes, in points.
    static constexpr int dragEdge = 28;
    static constexpr int dragStep = 12;
    static constexpr int dragStepMs = 30;
    static constexpr int barWidth = 6;

    // `grid` is the content, which keeps its own height; `gutter` is the room right of the
    // scroll area that the bar is centred in, inside `barHost` (the view whose padding it is: the
    // area itself or one of its ancestors).
    ScrollGrid(QWidget* grid, int gutter, QWidget* barHost, QWidget* parent = nullptr);

    ~ScrollGrid() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Scrolls as little as needed so that `cell`, a widget inside the grid, is wholly in view.
    void reveal(QWidget* cell);
    // The overlay bar; shown only while the grid is taller than the room.
    QScrollBar* bar() const { return overlay; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void placeBar();
    void watch(QObject* child);
    // A drag at this point of the viewport: scrolls while it is near an edge.
    void dragAt(QPoint inViewport);
    void stepDrag();

    int gutter;
    QPointer<QWidget> host;
    // Owned by the host, which may go first; the area takes it along when it goes itself.
    QPointer<QScrollBar> overlay;
    QTimer dragTimer;
    int dragDirection = 0;
};

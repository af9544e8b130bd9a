#pragma once

#include <QStringList>
#include <QWidget>

// A view that takes app files dropped from other programs anywhere on it: an accent outline
// shows while such a drag hovers, and the app bundles among the dropped files reach
// appsDropped(), on the main thread and only when there is at least one. Plain text (the
// in-panel payload of a dragged tile) is not taken here.
class AppDropView : public QWidget {
  public:
    explicit AppDropView(QWidget* parent = nullptr);

    bool dropTarget() const { return dropHover; }

  protected:
    virtual void appsDropped(const QStringList& paths) = 0;

    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void setDropHover(bool on);

    bool dropHover = false;
};

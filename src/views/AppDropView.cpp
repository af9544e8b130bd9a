/*
 * Takes drags that carry local files and ignores others. The same fileURLs test decides on
 * entering, moving and dropping, and the dropHover flag decides whether the outline is painted. A
 * drop clears the flag and hands the files to the loader, whose result reaches appsDropped later.
 */
#include "views/AppDropView.h"

#include "views/AppURLLoader.h"
#include "views/ViewStyle.h"

#include <QDragEnterEvent>
#include <QPainter>

AppDropView::AppDropView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
}

void AppDropView::paintEvent(QPaintEvent*) {
    if (!dropHover)
        return;
    QPainter painter(this);
    ViewStyle::paintDropOutline(painter, QRectF(rect()), palette());
}

void AppDropView::setDropHover(bool on) {
    if (dropHover == on)
        return;
    dropHover = on;
    update();
}

void AppDropView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void AppDropView::dragMoveEvent(QDragMoveEvent* event) {
    if (AppURLLoader::fileURLs(*event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropHover(true);
}

void AppDropView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropHover(false);
    QWidget::dragLeaveEvent(event);
}

void AppDropView::dropEvent(QDropEvent* event) {
    setDropHover(false);
    const QList<QUrl> urls = AppURLLoader::fileURLs(*event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    // Taken at once; the files are looked at off the main thread.
    event->acceptProposedAction();
    // The lambda holds a bare this; passing the view as the receiver too is what keeps it from
    // running after the view is gone.
    AppURLLoader::loadAppURLs(urls, this, [this](const QStringList& paths) { appsDropped(paths); });
}

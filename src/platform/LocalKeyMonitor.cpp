#include "platform/LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

LocalKeyMonitor::LocalKeyMonitor(Handler onKey, QObject* parent)
    : QObject(parent), handler(std::move(onKey)) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool LocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key reaches the window first and then each widget on its way; the window sees it once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    return handler(static_cast<const QKeyEvent&>(*event), static_cast<QWindow*>(watched));
}

/*
 * Checks `done` between short event loop runs, each ended by a 5 ms timer, even without other
 * events.
 */
#include "support/ServeUntil.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void serveUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

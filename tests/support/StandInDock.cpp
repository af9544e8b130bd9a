#include "support/StandInDock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>

StandInDock::StandInDock(const TempHome& home) {
    const QString program = home.file(QStringLiteral("Dock"));
    if (!QFile::exists(program))
        QFile::copy(QStringLiteral("/bin/sleep"), program);
    process.start(program, {QStringLiteral("60")});
    process.waitForStarted();
}

StandInDock::~StandInDock() {
    process.kill();
    process.waitForFinished();
}

bool StandInDock::ends() {
    for (QDeadlineTimer deadline(10000); running() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !running();
}

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

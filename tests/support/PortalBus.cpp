#include "support/PortalBus.h"

#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

PortalBus& PortalBus::shared() {
    static PortalBus bus;
    return bus;
}

PortalBus::~PortalBus() {
    // The portal goes before the bus it is connected to. It may be null, when none was started or
    // the last was stopped.
    for (QProcess* process : {portal.get(), &daemon}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

PortalBus::PortalBus() {
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=" +
                   QFile::encodeName(folder.filePath(QStringLiteral("bus"))) +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                   "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n");
    file.close();
    daemon.setProcessEnvironment(thirdPartyEnvironment(QProcessEnvironment::systemEnvironment()));
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    // Ends at the first whole line, or when the wait times out or the daemon exits.
    while (!daemon.canReadLine() && daemon.waitForReadyRead()) {
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
}

bool PortalBus::startPortal(uint value, bool readOnly) {
    stopPortal();
    portal = std::make_unique<QProcess>();
    QStringList args{QString::number(value)};
    if (readOnly)
        args.append(QStringLiteral("--read-only"));
    portal->start(QStringLiteral(CORVELLA_STAND_IN_PORTAL), args);
    while (!portal->canReadLine() && portal->waitForReadyRead()) {
    }
    return portal->readLine().trimmed() == "ready";
}

void PortalBus::setScheme(uint value) {
    if (!portal)
        return;
    portal->write(QByteArray::number(value) + '\n');
    portal->waitForBytesWritten();
    while (!portal->canReadLine() && portal->waitForReadyRead()) {
    }
    // Takes the "set" line off the pipe, so that the next call waits for its own answer and not
    // this one.
    portal->readLine();
}

void PortalBus::stopPortal() {
    if (!portal)
        return;
    portal->closeWriteChannel();
    if (!portal->waitForFinished(5000)) {
        portal->kill();
        portal->waitForFinished();
    }
    portal.reset();
    // Until the bus has seen the name go, a new portal could not take it.
    const QDeadlineTimer limit(5000);
    while (QDBusConnection::sessionBus().interface()->isServiceRegistered(
               QStringLiteral("org.freedesktop.portal.Desktop")) &&
           !limit.hasExpired())
        QThread::msleep(10);
}

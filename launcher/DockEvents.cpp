#include "DockEvents.h"

#include "LauncherDelegate.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr char kAccepted = 'k';
// Long enough for a busy machine, short enough that a hung launcher does not swallow a click.
constexpr int kHandOverTimeoutMs = 2000;
// Unix socket paths are limited to about 107 bytes.
constexpr qsizetype kMaxSocketPath = 100;

QByteArray encodeEvent(const QStringList& files) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << files;
    return bytes;
}

} // namespace

DockEvents::DockEvents(const QString& bundlePath, LauncherDelegate& target)
    : name(socketName(bundlePath)), delegate(target) {
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server, &QLocalServer::newConnection, [this] { accept(); });
}

QString DockEvents::socketName(const QString& bundlePath) {
    const QString canonical = QFileInfo(bundlePath).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir::cleanPath(bundlePath) : canonical).toUtf8();
    const QString file =
        QStringLiteral("corvella-launcher-%1-%2")
            .arg(QString::number(getuid()),
                 QString::fromLatin1(
                     QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)));
    // The runtime folder is private to the user; the temporary folder is the fallback, where
    // the user id in the name keeps users apart.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() &&
        runtime.size() + file.size() + 1 <= kMaxSocketPath)
        return runtime + QLatin1Char('/') + file;
    return file;
}

QStringList DockEvents::files(const QStringList& arguments) {
    QStringList paths;
    for (const QString& argument : arguments)
        paths.append(QDir::isAbsolutePath(argument) ? argument
                                                    : QDir::current().absoluteFilePath(argument));
    return paths;
}

bool DockEvents::handOver(const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kHandOverTimeoutMs))
        return false;
    socket.write(encodeEvent(files(arguments)));
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs))
        return false;
    // Only an answer proves the running launcher took the event; one that was just ending
    // closes the connection instead, and this process handles the event itself.
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(kHandOverTimeoutMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAccepted;
}

void DockEvents::deliver(const QStringList& arguments) {
    if (!server.listen(name)) {
        // Nothing answered handOver, so a socket left behind is stale.
        QLocalServer::removeServer(name);
        server.listen(name);
    }
    const QStringList paths = files(arguments);
    QTimer::singleShot(0, &server, [this, paths] {
        if (!paths.isEmpty())
            delegate.applicationOpen(paths);
        delegate.applicationDidFinishLaunching(QVariant(paths.isEmpty()));
    });
}

void DockEvents::accept() {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_4);
            in.startTransaction();
            QStringList paths;
            in >> paths;
            if (!in.commitTransaction())
                return;
            // Handled before the answer: a quit already due must not swallow an event this
            // process has accepted.
            if (paths.isEmpty())
                delegate.applicationShouldHandleReopen();
            else
                delegate.applicationOpen(paths);
            socket->putChar(kAccepted);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

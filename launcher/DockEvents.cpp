// The hand-over socket is plain POSIX: Qt's local sockets would pull Qt Network and its
// libraries into a program that must start fast and stay small.
#include "DockEvents.h"

#include "LauncherDelegate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kAccepted = 'k';
// Long enough for a busy machine, short enough that a hung launcher does not swallow a click.
constexpr int kTimeoutMs = 2000;

// An event on the wire: each file path followed by a NUL byte (paths cannot hold one); no
// paths is a reopen. The sender closes its side to end the message.
QByteArray encodeEvent(const QStringList& files) {
    QByteArray bytes;
    for (const QString& file : files)
        bytes += QFile::encodeName(file) + '\0';
    return bytes;
}

QStringList decodeEvent(const QByteArray& bytes) {
    QStringList files;
    for (const QByteArray& file : bytes.split('\0')) {
        if (!file.isEmpty())
            files.append(QFile::decodeName(file));
    }
    return files;
}

bool socketAddress(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

} // namespace

DockEvents::DockEvents(const QString& bundlePath, LauncherDelegate& target)
    : path(QFile::encodeName(socketPath(bundlePath))), delegate(target) {}

DockEvents::~DockEvents() {
    if (listener < 0)
        return;
    notifier.reset();
    // Unlinked before closing, so a start in between finds no socket rather than a dead one,
    // and this process never removes a socket a newer launcher bound.
    ::unlink(path.constData());
    ::close(listener);
}

QString DockEvents::socketPath(const QString& bundlePath) {
    const QString canonical = QFileInfo(bundlePath).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir::cleanPath(bundlePath) : canonical).toUtf8();
    const QString name =
        QStringLiteral("corvella-launcher-%1-%2")
            .arg(QString::number(getuid()),
                 QString::fromLatin1(
                     QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)));
    // The runtime folder is private to the user; in the temporary folder, the fallback, the
    // user id in the name and the socket's mode keep users apart.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder =
        QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    const QString full = folder + QLatin1Char('/') + name;
    sockaddr_un address;
    return socketAddress(QFile::encodeName(full), address)
               ? full
               : QDir::tempPath() + QLatin1Char('/') + name;
}

QStringList DockEvents::files(const QStringList& arguments) {
    QStringList paths;
    for (const QString& argument : arguments)
        paths.append(QDir::isAbsolutePath(argument) ? argument
                                                    : QDir::current().absoluteFilePath(argument));
    return paths;
}

bool DockEvents::handOver(const QStringList& arguments) {
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool accepted = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        writeAll(fd, encodeEvent(files(arguments))) && ::shutdown(fd, SHUT_WR) == 0) {
        // Only an answer proves the running launcher took the event; one that was just ending
        // closes the connection instead, and this process handles the event itself.
        pollfd wait{fd, POLLIN, 0};
        char answer = 0;
        accepted =
            ::poll(&wait, 1, kTimeoutMs) == 1 && ::read(fd, &answer, 1) == 1 && answer == kAccepted;
    }
    ::close(fd);
    return accepted;
}

void DockEvents::deliver(const QStringList& arguments) {
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && socketAddress(path, address)) {
        // Only the user may connect.
        const mode_t mask = ::umask(0077);
        bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!bound && errno == EADDRINUSE) {
            // Nothing answered handOver, so a socket left behind is stale.
            ::unlink(path.constData());
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        ::umask(mask);
        if (bound && ::listen(fd, 8) == 0) {
            listener = fd;
            notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { accept(); });
        }
    }
    if (fd >= 0 && listener != fd)
        ::close(fd);

    const QStringList paths = files(arguments);
    QTimer::singleShot(0, [this, paths] {
        if (!paths.isEmpty())
            delegate.applicationOpen(paths);
        delegate.applicationDidFinishLaunching(QVariant(paths.isEmpty()));
    });
}

void DockEvents::accept() {
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        serve(connection);
    }
}

void DockEvents::serve(int connection) {
    // A new start writes its few bytes at once and closes its side; reading them here, with a
    // bound on the wait, keeps the launcher free of per-connection state.
    QByteArray message;
    char buffer[4096];
    for (;;) {
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, kTimeoutMs) != 1) {
            ::close(connection);
            return;
        }
        const ssize_t count = ::read(connection, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(connection);
            return;
        }
        if (count == 0)
            break;
        message.append(buffer, count);
    }
    // Handled before the answer: a quit already due must not swallow an event this process has
    // accepted.
    const QStringList paths = decodeEvent(message);
    if (paths.isEmpty())
        delegate.applicationShouldHandleReopen();
    else
        delegate.applicationOpen(paths);
    const char answer = kAccepted;
    writeAll(connection, QByteArray(&answer, 1));
    ::close(connection);
}

// The hand-over socket is plain POSIX: Qt's local sockets would pull Qt Network and its
// libraries into a program that must start fast and stay small.
#include "DockEvents.h"

#include "EventMessage.h"
#include "LauncherDelegate.h"
#include "LocalSocket.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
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

bool socketAddress(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// A real folder (no link) of this user that no one else may enter or list; `exactMode` asks
// for 0700 itself rather than for no access beyond the owner's.
bool isPrivateFolder(const QString& path, bool exactMode) {
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return false;
    return exactMode ? (status.st_mode & 07777) == 0700 : (status.st_mode & 0077) == 0;
}

bool fitsSocketAddress(const QString& path) {
    sockaddr_un address;
    return socketAddress(QFile::encodeName(path), address);
}

// The user's runtime folder, when it is private as it should be.
QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, false) ? runtime : QString();
}

// The shared temporary folder is anyone's: a folder of our own in it, made when missing, or
// none at all when that name is taken by anything else.
QString ownTemporaryFolder() {
    const QString own =
        QDir::tempPath() + QStringLiteral("/corvella-") + QString::number(::geteuid());
    const QByteArray encoded = QFile::encodeName(own);
    if (::mkdir(encoded.constData(), 0700) == 0)
        ::chmod(encoded.constData(), 0700); // the umask may have taken bits the owner needs
    return isPrivateFolder(own, true) ? own : QString();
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
        QStringLiteral("/corvella-launcher-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty() && fitsSocketAddress(runtime + name))
        return runtime + name;
    // Also when the runtime folder lies too deep for a socket address.
    const QString own = ownTemporaryFolder();
    if (!own.isEmpty() && fitsSocketAddress(own + name))
        return own + name;
    return {};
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
    // The listener's user is checked before a byte is written: the paths are the user's own.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        LocalSocket::peerIsThisUser(fd) &&
        LocalSocket::sendAll(fd, EventMessage::encode(files(arguments))) &&
        ::shutdown(fd, SHUT_WR) == 0) {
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
    if (!LocalSocket::peerIsThisUser(connection)) {
        ::close(connection);
        return;
    }
    // A new start writes its few bytes at once and closes its side; reading them here, with a
    // bound on the wait for the whole message (a peer that trickles bytes gets no longer than one
    // that stalls), keeps the launcher free of per-connection state.
    QByteArray message;
    char buffer[4096];
    const QDeadlineTimer deadline(kTimeoutMs);
    for (;;) {
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(deadline.remainingTime())) != 1) {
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
        if (message.size() > EventMessage::maxBytes) {
            ::close(connection);
            return;
        }
    }
    // Handled before the answer: a quit already due must not swallow an event this process has
    // accepted.
    const QStringList paths = EventMessage::decode(message);
    if (paths.isEmpty())
        delegate.applicationShouldHandleReopen();
    else
        delegate.applicationOpen(paths);
    const char answer = kAccepted;
    LocalSocket::sendAll(connection, QByteArray(&answer, 1));
    ::close(connection);
}

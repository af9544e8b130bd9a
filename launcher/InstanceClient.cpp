// Plain POSIX sockets: Qt's local sockets would pull Qt Network into a program that must start
// fast and stay small.
#include "InstanceClient.h"

#include "LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kUrlKind = 'U';
constexpr char kAck = 0x06;
constexpr qsizetype kMaxUrlBytes = 64 * 1024;
// Within the launcher's own three seconds; the program answers at once when it is idle.
constexpr int kAnswerTimeoutMs = 2000;

bool fitsSocketAddress(const QByteArray& path) {
    return !path.isEmpty() && static_cast<size_t>(path.size()) < sizeof(sockaddr_un::sun_path);
}

// A folder of this user that nobody else can use: the socket in it can only be the program's.
bool ownPrivateFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                    info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
    ::close(fd);
    return ok;
}

bool privateRuntimeFolder(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

namespace InstanceClient {

std::optional<QByteArray> socketPath() {
    // The folders the main program may have made, in its order; it takes the first that passes
    // the check, making it when missing.
    QList<QByteArray> folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        const QByteArray base = QFile::encodeName(QDir::cleanPath(runtime));
        if (privateRuntimeFolder(base))
            folders.append(base + "/corvella");
    }
    const QString tmp = qEnvironmentVariable("TMPDIR");
    folders.append(QFile::encodeName(QDir::isAbsolutePath(tmp) ? QDir::cleanPath(tmp)
                                                               : QStringLiteral("/tmp")) +
                   "/corvella-" + QByteArray::number(::geteuid()));
    if (const QString home = QDir::homePath(); QDir::isAbsolutePath(home))
        folders.append(QFile::encodeName(QDir::cleanPath(home)) +
                       "/Library/Application Support/Corvella/Instance");
    for (const QByteArray& folder : folders) {
        const QByteArray socket = folder + "/instance.sock";
        if (fitsSocketAddress(socket) && ownPrivateFolder(folder))
            return socket;
    }
    return std::nullopt;
}

Delivery deliver(const QByteArray& url) {
    const std::optional<QByteArray> path = socketPath();
    if (!path || url.isEmpty() || url.size() > kMaxUrlBytes)
        return Delivery::NotTaken;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Delivery::NotTaken;
    const timeval timeout{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->constData(), static_cast<size_t>(path->size()));
    int connected = 0;
    do
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    // A socket left by a program that has ended refuses the connection.
    if (connected != 0 || !LocalSocket::peerIsThisUser(fd)) {
        ::close(fd);
        return Delivery::NotTaken;
    }
    const auto size = static_cast<quint32>(url.size());
    QByteArray message(1, kUrlKind);
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(static_cast<char>((size >> shift) & 0xff));
    message.append(url);
    Delivery delivery = Delivery::NotTaken;
    if (LocalSocket::sendAll(fd, message)) {
        char answer = 0;
        ssize_t count = 0;
        do
            count = ::recv(fd, &answer, 1, 0);
        while (count < 0 && errno == EINTR);
        if (count == 1)
            delivery = answer == kAck ? Delivery::Taken : Delivery::NotTaken;
        else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            // The program is alive but busy; it reads the URL once it is free, and a started
            // handler would only hand the same URL over a second time.
            delivery = Delivery::Unanswered;
    }
    ::close(fd);
    return delivery;
}

} // namespace InstanceClient

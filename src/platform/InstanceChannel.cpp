// Plain POSIX sockets: the peer's user id, the lock and the folder checks need the descriptors
// themselves, and the later start talks to the instance before any Qt application exists.
#include "platform/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kUrlKind = 'U';
constexpr char kReopenKind = 'R';
constexpr char kAck = 0x06;
constexpr qint64 kHeaderBytes = 5;
constexpr int kMaxConnections = 16;
// How long a later start waits for the instance to connect and take a message: the instance
// may be busy for a moment (writing and signing a launcher) before it reads.
constexpr int kAnswerTimeoutSeconds = 5;

QString tempFolder() {
    const QString tmp = qEnvironmentVariable("TMPDIR");
    return QDir::isAbsolutePath(tmp) ? QDir::cleanPath(tmp) : QStringLiteral("/tmp");
}

bool fitsSocketAddress(const QByteArray& path) {
    return !path.isEmpty() && static_cast<size_t>(path.size()) < sizeof(sockaddr_un::sun_path);
}

sockaddr_un socketAddress(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return address;
}

// XDG_RUNTIME_DIR counts only when nobody else can reach into it.
bool privateRuntimeFolder(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Makes the folder if it is missing, then opens it without following a link and checks it is a
// folder of ours that only we can use. A folder someone else made, or made open, is refused
// rather than repaired: its contents could already be someone else's.
bool ownPrivateFolder(const QByteArray& path) {
    const bool made = ::mkdir(path.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A restrictive umask may have taken bits the folder needs.
    if (made)
        ::fchmod(fd, 0700);
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                    info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
    ::close(fd);
    return ok;
}

bool peerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

QByteArray message(char kind, const QByteArray& payload) {
    const auto size = static_cast<quint32>(payload.size());
    QByteArray bytes;
    bytes.reserve(kHeaderBytes + payload.size());
    bytes.append(kind);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((size >> shift) & 0xff));
    return bytes + payload;
}

quint32 payloadSize(QByteArrayView buffer) {
    quint32 size = 0;
    for (int i = 1; i < kHeaderBytes; ++i)
        size = (size << 8) | static_cast<quint8>(buffer[i]);
    return size;
}

// The URL a message carries, when it is valid UTF-8 and a URL of the "corvella" scheme.
std::optional<QString> launcherUrl(QByteArrayView payload) {
    // A byte-order mark is kept, so it makes the text no launcher URL rather than vanishing.
    // Stateless: a sequence cut off at the end is an error, not the start of bytes to come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    const QString text = decoder(payload);
    if (decoder.hasError() || !text.startsWith(QLatin1String("corvella:")))
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    if (!QUrl(text).isValid())
        return std::nullopt;
    return text;
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.constData() + done,
                                     static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// What the instance answered to one message.
InstanceChannel::Delivery readAnswer(int fd) {
    char answer = 0;
    for (;;) {
        const ssize_t count = ::recv(fd, &answer, 1, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return InstanceChannel::Delivery::Unanswered;
        return count == 1 && answer == kAck ? InstanceChannel::Delivery::Taken
                                            : InstanceChannel::Delivery::NotTaken;
    }
}

// A connection to the listening instance, every wait bounded; -1 when there is none, with
// `failure` saying whether an instance of ours is there at all.
int connectToInstance(const QByteArray& path, InstanceChannel::Delivery& failure) {
    failure = InstanceChannel::Delivery::NoInstance;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const timeval timeout{kAnswerTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const sockaddr_un address = socketAddress(path);
    int result = 0;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    // A full queue of waiting peers: the instance is there but does not get to them.
    if (result != 0 && errno == EAGAIN)
        failure = InstanceChannel::Delivery::NotTaken;
    if (result != 0 || !peerIsUs(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// One accepted peer: what it has sent so far, and a clock that cuts it off when it stalls.
class InstanceChannel::Connection : public QObject {
  public:
    Connection(int descriptor, QObject* parent)
        : QObject(parent), fd(descriptor), notifier(descriptor, QSocketNotifier::Read) {
        idle.setSingleShot(true);
        idle.setInterval(idleTimeoutMs);
    }
    ~Connection() override {
        if (fd >= 0)
            ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    QSocketNotifier notifier;
    QTimer idle;
    QByteArray buffer;
    qint64 taken = 0; // bytes of the messages already taken
};

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() {
    delete notifier;
    if (listener >= 0) {
        // Still holding the lock, so no newer instance can have bound this path.
        ::unlink(path.constData());
        ::close(listener);
    }
    if (lockFile >= 0)
        ::close(lockFile);
}

std::optional<QString> InstanceChannel::socketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/corvella");
        const QString socket = folder + QStringLiteral("/instance.sock");
        if (privateRuntimeFolder(QFile::encodeName(QDir::cleanPath(runtime))) &&
            fitsSocketAddress(QFile::encodeName(socket)))
            return ownPrivateFolder(QFile::encodeName(folder)) ? std::optional(socket)
                                                               : std::nullopt;
    }
    const QString folder = tempFolder() + QStringLiteral("/corvella-%1").arg(::geteuid());
    const QString socket = folder + QStringLiteral("/instance.sock");
    if (!fitsSocketAddress(QFile::encodeName(socket)) ||
        !ownPrivateFolder(QFile::encodeName(folder)))
        return std::nullopt;
    return socket;
}

bool InstanceChannel::handOver(const QStringList& urls) {
    return deliver(urls) == Delivery::Taken;
}

InstanceChannel::Delivery InstanceChannel::deliver(const QStringList& urls) {
    const std::optional<QString> socket = socketPath();
    if (!socket)
        return Delivery::NoInstance;
    const QByteArray address = QFile::encodeName(*socket);
    QList<QByteArray> messages;
    for (const QString& url : urls)
        messages.append(message(kUrlKind, url.toUtf8()));
    if (messages.isEmpty())
        messages.append(message(kReopenKind, {}));

    int fd = -1;
    qint64 sent = 0;
    Delivery delivery = Delivery::Taken;
    for (const QByteArray& bytes : messages) {
        // The instance takes only so much from one connection; the rest goes on a new one.
        if (fd >= 0 && sent + bytes.size() > maxConnectionBytes) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) {
            fd = connectToInstance(address, delivery);
            sent = 0;
            if (fd < 0)
                break;
        }
        // A message that cannot be sent whole is dropped by the instance when this closes.
        delivery = sendAll(fd, bytes) ? readAnswer(fd) : Delivery::NotTaken;
        if (delivery != Delivery::Taken)
            break;
        sent += bytes.size();
    }
    if (fd >= 0)
        ::close(fd);
    return delivery;
}

bool InstanceChannel::listen() {
    if (listener >= 0)
        return true;
    const std::optional<QString> socket = socketPath();
    if (!socket)
        return false;
    const QString folder = QFileInfo(*socket).path();
    // The lock, held for the life of the instance, decides who the instance is: two starts at
    // the same moment cannot both bind, and a socket file found while holding it is stale.
    const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral("/instance.lock"));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return false;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return false;
    }
    const QByteArray socketFile = QFile::encodeName(*socket);
    ::unlink(socketFile.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = socketAddress(socketFile);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketFile.constData(), 0600) != 0 || ::listen(fd, kMaxConnections) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::close(lock);
        return false;
    }
    path = socketFile;
    lockFile = lock;
    listener = fd;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InstanceChannel::accept);
    return true;
}

void InstanceChannel::accept() {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The waiting peer stays queued and would wake this again at once: pause.
                notifier->setEnabled(false);
                QTimer::singleShot(100, notifier, [n = notifier] { n->setEnabled(true); });
            }
            return;
        }
        // Another user's peer is closed unread, and so is one over the limit of peers.
        if (!peerIsUs(fd) || connections >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        auto* connection = new Connection(fd, this);
        ++connections;
        QObject::connect(&connection->notifier, &QSocketNotifier::activated, connection,
                         [this, connection] { serve(connection); });
        QObject::connect(&connection->idle, &QTimer::timeout, connection,
                         [this, connection] { close(connection); });
        connection->idle.start();
    }
}

void InstanceChannel::serve(Connection* connection) {
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t count = ::recv(connection->fd, chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The peer is done (a half message goes with it).
        if (count <= 0) {
            close(connection);
            break;
        }
        connection->buffer.append(chunk, count);
        if (!take(connection)) {
            close(connection);
            break;
        }
    }
    deliverPending();
}

InstanceChannel::Frame InstanceChannel::nextFrame(QByteArrayView buffer, qint64 taken) {
    if (buffer.size() < kHeaderBytes)
        return {};
    const char kind = buffer[0];
    const quint32 size = payloadSize(buffer);
    // Judged from the header alone: an oversized message is never waited for.
    if (kind == kUrlKind ? size == 0 || size > maxMessageBytes : kind != kReopenKind || size != 0)
        return {Frame::Refused, {}, 0};
    const qint64 total = kHeaderBytes + size;
    if (taken + total > maxConnectionBytes)
        return {Frame::Refused, {}, 0};
    if (buffer.size() < total)
        return {};
    if (kind == kReopenKind)
        return {Frame::Reopen, {}, total};
    std::optional<QString> url = launcherUrl(buffer.sliced(kHeaderBytes, size));
    if (!url)
        return {Frame::Refused, {}, 0};
    return {Frame::Url, std::move(*url), total};
}

// Takes the whole messages at the front of the buffer; false when the peer sent something the
// connection must be dropped for.
bool InstanceChannel::take(Connection* connection) {
    QByteArray& buffer = connection->buffer;
    for (;;) {
        Frame frame = nextFrame(buffer, connection->taken);
        if (frame.status == Frame::Incomplete)
            return true;
        if (frame.status == Frame::Refused)
            return false;
        buffer.remove(0, frame.bytes);
        connection->taken += frame.bytes;
        pending.push_back(frame.status == Frame::Url ? std::optional(std::move(frame.url))
                                                     : std::nullopt);
        connection->idle.start();
        // Taken even when the peer has stopped listening for the answer; a peer that does not
        // read its answers is cut off.
        if (::send(connection->fd, &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1)
            return false;
    }
}

void InstanceChannel::close(Connection* connection) {
    if (connection->fd < 0)
        return;
    connection->notifier.setEnabled(false);
    connection->idle.stop();
    ::close(connection->fd);
    connection->fd = -1;
    --connections;
    // Not deleted here: this runs inside the connection's own notifier or timer.
    connection->deleteLater();
}

void InstanceChannel::deliverPending() {
    // A receiver that runs an event loop of its own (an alert) may bring more messages in;
    // they wait their turn, so messages are handled one after the other, in arrival order.
    if (delivering)
        return;
    delivering = true;
    const QPointer<InstanceChannel> alive(this);
    while (!pending.empty()) {
        const std::optional<QString> next = std::move(pending.front());
        pending.pop_front();
        if (next)
            Q_EMIT urlReceived(*next);
        else
            Q_EMIT reopenRequested();
        if (!alive)
            return;
    }
    delivering = false;
}

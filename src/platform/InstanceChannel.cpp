// Plain POSIX sockets: the peer's user id, the lock and the folder checks need the descriptors
// themselves, and the later start talks to the instance before any Qt application exists.
#include "platform/InstanceChannel.h"

#include "platform/PrivateFolder.h"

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

// The user's own folder for the instance, below the home folder that only the user can write
// to: it holds the lock that keeps the instance single, and the socket when neither the runtime
// nor the temporary folder can be had (another user may have taken the temporary one's name).
// Empty when the home folder is not an absolute path.
QString homeFolder() {
    const QString home = QDir::homePath();
    if (!QDir::isAbsolutePath(home))
        return {};
    return QDir::cleanPath(home) + QStringLiteral("/Library/Application Support/Corvella/Instance");
}

// The private folder made (its parents with it when it is the home folder's) and checked.
bool ownPrivateFolder(const QString& folder) {
    if (folder.isEmpty() || (folder == homeFolder() && !QDir().mkpath(QFileInfo(folder).path())))
        return false;
    return PrivateFolder::make(QFile::encodeName(folder));
}

// The folders the socket may be in, in the order they are tried.
QStringList socketFolders() {
    QStringList folders;
    if (const QString runtime = PrivateFolder::runtimeFolder(); !runtime.isEmpty())
        folders.append(runtime + QStringLiteral("/corvella"));
    folders.append(tempFolder() + QStringLiteral("/corvella-%1").arg(::geteuid()));
    if (const QString home = homeFolder(); !home.isEmpty())
        folders.append(home);
    return folders;
}

// An exclusive lock on the file, made when missing; -1 when it is not had, with `busy` saying
// whether someone else holds it.
int lockFile(const QString& path, bool& busy) {
    busy = false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        busy = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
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
    if (folderLock >= 0)
        ::close(folderLock);
    if (userLock >= 0)
        ::close(userLock);
}

std::optional<QString> InstanceChannel::socketPath() {
    for (const QString& folder : socketFolders()) {
        const QString socket = folder + QStringLiteral("/instance.sock");
        if (fitsSocketAddress(QFile::encodeName(socket)) && ownPrivateFolder(folder))
            return socket;
    }
    return std::nullopt;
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
    otherInstance = false;
    bool busy = false;
    // One instance per user, whatever becomes of the socket. Without a home to lock in, the
    // socket folder's lock alone decides.
    if (userLock < 0 && ownPrivateFolder(homeFolder())) {
        userLock = lockFile(homeFolder() + QStringLiteral("/instance.lock"), busy);
        if (busy) {
            otherInstance = true;
            return false;
        }
    }
    const std::optional<QString> socket = socketPath();
    if (!socket)
        return false;
    const QString folder = QFileInfo(*socket).path();
    // The lock beside the socket decides who binds it: two starts at the same moment cannot
    // both bind, and a socket file found while holding it is stale. Homes differ between
    // starts that share the socket folder, so the user's lock alone does not settle that.
    int lock = -1;
    if (folder != homeFolder() || userLock < 0) {
        lock = lockFile(folder + QStringLiteral("/instance.lock"), busy);
        if (lock < 0) {
            otherInstance = busy;
            return false;
        }
    }
    const QByteArray socketFile = QFile::encodeName(*socket);
    ::unlink(socketFile.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = socketAddress(socketFile);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketFile.constData(), 0600) != 0 || ::listen(fd, kMaxConnections) != 0) {
        if (fd >= 0)
            ::close(fd);
        if (lock >= 0)
            ::close(lock);
        return false;
    }
    path = socketFile;
    folderLock = lock;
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

// The single-instance channel over real sockets in a temporary home: becoming the instance,
// handing URLs over, what the listener drops, and which folders and peers it trusts.
#include "platform/InstanceChannel.h"
#include "support/ForeignListener.h"
#include "support/ServeUntil.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace {

// Case tables print as their names in test logs, not as raw bytes.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
// Chosen by the constraint for types with a `name` member, so GarbageCase and FolderCase need no
// printer of their own.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Serves as user id and as group id, both for the child process and for files given away.
constexpr uid_t kNobody = 65534;
const QString kShow = QStringLiteral("corvella://show?x=1&y=2&group=abcd1234");
const QString kAdd = QStringLiteral("corvella://add?x=3&y=4&group=abcd1234&path=%2FA.app");

// The head of a message is five bytes: the kind, then the payload size in four bytes, highest
// first. A size of 65 537 (0x00010001) gives the bytes 00 01 00 01 after the kind.
QByteArray header(char kind, quint32 size) {
    QByteArray bytes(1, kind);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((size >> shift) & 0xff));
    return bytes;
}

// The size counts bytes, so the URL is taken as UTF-8 bytes and not as a QString, whose length
// could differ.
QByteArray urlMessage(const QByteArray& url) {
    return header('U', static_cast<quint32>(url.size())) + url;
}

// A URL of exactly `size` bytes.
QString urlOfSize(qsizetype size, const QString& start = QStringLiteral("corvella://show?x=")) {
    // `start` has to be ASCII and no longer than `size`, for then characters and bytes agree. The
    // default start has 18, so a size of 100 adds 82 sevens.
    return start + QString(size - start.size(), QLatin1Char('7'));
}

// Looks at the path itself and does not follow a link. A path that cannot be read gives 0, which
// none of the expected modes equals.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// The path must fit into sun_path with a zero byte after it, as nothing here checks its length.
// The zeroed structure provides that end.
sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return address;
}

// A raw connection to the socket, as any local program could make; -1 when refused.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    // The connection can succeed before the listener has accepted it, since the kernel queues it.
    // A descriptor returned here therefore says nothing about whether the channel has noticed the
    // peer.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One send may take only part of the bytes, so the rest is offered again until all are gone or the
// connection fails.
bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error. Without it SIGPIPE
        // would end the test program, and several tests go on writing until the listener hangs up.
        const ssize_t count = ::send(fd, bytes.constData() + done,
                                     static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// Runs blocking client work on another thread while this one serves the channel.
template <typename Work> auto whileServing(Work work) {
    // The client waits for an answer that the channel can only give from this thread's event loop,
    // so calling it here directly would block the very side it waits for.
    std::atomic<bool> finished = false;
    // Needs a `work` whose result has a default value; a void one does not compile.
    decltype(work()) result{};
    std::thread worker([&] {
        result = work();
        finished = true;
    });
    serveUntil([&] { return finished.load(); });
    // The result is read only after the join, when the worker can no longer be touching it.
    worker.join();
    return result;
}

struct PeerEnd {
    QByteArray answer; // every byte the listener wrote
    bool closed = false;
};

// Reads what the listener writes on a raw connection until it closes the connection, serving
// the channel meanwhile.
PeerEnd readUntilClosed(int fd) {
    PeerEnd end;
    serveUntil([&] {
        char buffer[256];
        // Must not wait: this runs inside the loop that also serves the channel, and a blocking
        // read would stop the listener from answering.
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0)
            end.answer.append(buffer, count);
        // 0 is an orderly end. EAGAIN means nothing has come yet; other errors count as closed,
        // for example the reset a peer sees when the listener closes with bytes still unread.
        end.closed = count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        return end.closed;
    });
    return end;
}

// A child process under another user id; `body` gives its exit status. The parent serves the
// channel until the child has ended and returns that status (-1 when it did not end normally).
int asNobody(const std::function<int()>& body) {
    // The child leaves by _exit, so it does not run the destructors and exit handlers of the state
    // it copied from the test program.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after giving up root's user id the process may no longer
        // change it. Status 100 keeps a failed switch apart from the results of `body`.
        if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // WNOHANG makes this a poll, so the channel is served while the child is still at work on its
    // connection.
    serveUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Public, so the tables of folder cases can prepare the home.
class InstanceChannelTest : public ::testing::Test {
  public:
    // Points TMPDIR into the temporary home, so the fallback folder is made there and not in the
    // machine's real temporary folder.
    void SetUp() override {
        // An unset variable is remembered as nullopt, so that it can be unset again later and not
        // left as an empty value.
        savedTmp =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        QDir().mkpath(tmp());
        qputenv("TMPDIR", QFile::encodeName(tmp()));
    }
    void TearDown() override {
        if (savedTmp)
            qputenv("TMPDIR", *savedTmp);
        else
            qunsetenv("TMPDIR");
    }

    QString tmp() const { return home.file(QStringLiteral("tmp")); }
    QString runtime() const { return home.file(QStringLiteral(".runtime")); }
    QString socket() const { return runtime() + QStringLiteral("/corvella/instance.sock"); }
    // The name holds the effective user id, so each user has a folder of their own below a shared
    // temporary folder. User 1000 gets corvella-1000.
    QString fallback() const { return tmp() + QStringLiteral("/corvella-%1").arg(::geteuid()); }
    QString homeFolder() const {
        return home.file(QStringLiteral("Library/Application Support/Corvella/Instance"));
    }
    // A home so deep that no socket fits below it, though a lock does.
    void deepHome() {
        // 100 bytes are allowed as one folder name, but the Instance folder and "/instance.sock"
        // add 60 more. That is past the 108 bytes of a Linux socket address before the home's own
        // path is counted.
        const QString deep = home.file(QString(100, QLatin1Char('h')));
        ASSERT_TRUE(QDir().mkpath(deep));
        qputenv("HOME", QFile::encodeName(deep));
    }

    // Everything the channel announced, in order: "url <text>" or "reopen".
    void record(InstanceChannel& channel) {
        // Connected without a context object, so the lambda runs directly in the emitting thread
        // and holds the fixture. The channel is a local of the test and is gone before the fixture
        // is.
        QObject::connect(&channel, &InstanceChannel::urlReceived, [this](const QString& url) {
            received.append(QStringLiteral("url ") + url);
        });
        QObject::connect(&channel, &InstanceChannel::reopenRequested,
                         [this] { received.append(QStringLiteral("reopen")); });
    }

    // The static call blocks until it is answered, so it runs on a second thread. With no channel
    // listening the tests call InstanceChannel::handOver directly.
    bool handOver(const QStringList& urls) {
        return whileServing([&] { return InstanceChannel::handOver(urls); });
    }

    TempHome home;
    std::optional<QByteArray> savedTmp;
    // Grows over the whole test; a test that wants to count afresh clears it.
    QStringList received;
};

// ---- Becoming the instance and handing over ----

TEST_F(InstanceChannelTest, SecondListenerIsRefusedUntilTheFirstEnds) {
    // Held by pointer so that the first instance can end in the middle of the test.
    auto first = std::make_unique<InstanceChannel>();
    InstanceChannel second;
    ASSERT_TRUE(first->listen());
    EXPECT_FALSE(second.listen());
    EXPECT_EQ(modeOf(socket()), 0600u);

    // Ending the instance removes its socket file and gives up its locks. The same `second` that
    // was refused above can then listen.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socket()));
    EXPECT_FALSE(InstanceChannel::handOver({kShow}));
    EXPECT_TRUE(second.listen());
}

TEST_F(InstanceChannelTest, TwoUrlsArriveInOrderAsTwoMessages) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    // One call with both URLs has to give two signals in the order of the list, not one joined
    // message.
    EXPECT_TRUE(handOver({kShow, kAdd}));
    EXPECT_EQ(received,
              QStringList({QStringLiteral("url ") + kShow, QStringLiteral("url ") + kAdd}));
}

TEST_F(InstanceChannelTest, NoUrlsIsOneReopen) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    // An empty list still sends something: a start without URLs asks the running instance to show
    // itself.
    EXPECT_TRUE(handOver({}));
    EXPECT_EQ(received, QStringList(QStringLiteral("reopen")));
}

TEST_F(InstanceChannelTest, HandOverWithoutListenerIsFalse) {
    EXPECT_FALSE(InstanceChannel::handOver({kShow}));
    EXPECT_FALSE(InstanceChannel::handOver({}));
    // handOver only says that it did not work; deliver also tells why, here that nobody is
    // listening.
    EXPECT_EQ(InstanceChannel::deliver({kShow}), InstanceChannel::Delivery::NoInstance);
    // Asking made the private folder, and nothing else.
    EXPECT_EQ(modeOf(runtime() + QStringLiteral("/corvella")), 0700u);
    // QDir::System is needed for sockets to be listed, so a socket file left behind would show
    // here.
    EXPECT_EQ(QDir(runtime() + QStringLiteral("/corvella"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList());
}

TEST_F(InstanceChannelTest, StaleSocketFileIsReplaced) {
    // The socket file of an instance that was killed: bound, then nothing listens.
    ASSERT_TRUE(InstanceChannel::socketPath());
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(socket());
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(dead, 1), 0);
    ::close(dead);
    ASSERT_TRUE(QFileInfo(socket()).exists());
    // The file exists but a connection to it is refused, which counts the same as no instance.
    EXPECT_FALSE(InstanceChannel::handOver({kShow}));

    InstanceChannel channel;
    record(channel);
    // A bind fails on a name that is already there, so listen has to clear the dead file away
    // first.
    ASSERT_TRUE(channel.listen());
    EXPECT_TRUE(handOver({kShow}));
    EXPECT_EQ(received, QStringList(QStringLiteral("url ") + kShow));
}

TEST_F(InstanceChannelTest, UrlOfTheLargestSizeArrivesAndOneByteMoreDoesNot) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    // The limit counts the payload without the five bytes of the header.
    const QString largest = urlOfSize(InstanceChannel::maxMessageBytes);
    // NotTaken and not NoInstance: an instance is there, but this URL of 65 537 bytes cannot be
    // given to it.
    EXPECT_EQ(whileServing([] {
                  return InstanceChannel::deliver(
                      {urlOfSize(InstanceChannel::maxMessageBytes + 1)});
              }),
              InstanceChannel::Delivery::NotTaken);
    EXPECT_TRUE(handOver({largest}));
    // Exactly one, so nothing of the longer URL was announced, not even a shortened form.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front(), QStringLiteral("url ") + largest);
}

// An instance that does not get to its socket in time (busy signing a launcher): the message
// waits there for it, so the later start must not treat it as lost.
TEST_F(InstanceChannelTest, BusyInstanceLeavesTheMessageUnanswered) {
    ASSERT_TRUE(InstanceChannel::socketPath());
    const int busy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(socket());
    ASSERT_EQ(::bind(busy, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Listening without accepting is enough for a client to connect and send, as the kernel queues
    // the connection and keeps its bytes.
    ASSERT_EQ(::listen(busy, 4), 0);
    // Called on this very thread, with nobody to answer, so deliver has to give up on its own for
    // the test to go on.
    EXPECT_EQ(InstanceChannel::deliver({kShow}), InstanceChannel::Delivery::Unanswered);
    const int peer = ::accept(busy, nullptr, nullptr);
    char bytes[128] = {};
    const ssize_t count = ::recv(peer, bytes, sizeof bytes, 0);
    // The client has already given up, yet the whole message can still be read. That is why
    // Unanswered must not be taken to mean that nothing arrived.
    EXPECT_EQ(QByteArray(bytes, static_cast<int>(count)), urlMessage(kShow.toUtf8()));
    ::close(peer);
    ::close(busy);
}

// Sixteen messages of the largest size are 16 × (5 + 65 536) = 1 048 656 bytes, 80 more than
// a connection may carry: fifteen are taken and answered, then the connection is closed.
TEST_F(InstanceChannelTest, ConnectionIsClosedAtItsLimit) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    QStringList urls;
    QByteArray flood;
    // Each URL carries its own number from 00 to 15, so a lost, repeated or misplaced one shows in
    // the comparison. The width is fixed at two digits.
    for (int i = 0; i < 16; ++i) {
        urls.append(
            urlOfSize(InstanceChannel::maxMessageBytes,
                      QStringLiteral("corvella://show?n=%1&pad=").arg(i, 2, 10, QLatin1Char('0'))));
        flood += urlMessage(urls.back().toUtf8());
    }
    const int fd = connectTo(socket());
    ASSERT_GE(fd, 0);
    // About a megabyte does not fit into the socket's buffers, so the sending blocks until the
    // listener reads and needs its own thread. Its result is not looked at, since the listener
    // closing early may cut it short.
    std::thread writer([&] { sendAll(fd, flood); });
    const PeerEnd end = readUntilClosed(fd);
    writer.join();
    ::close(fd);

    // One byte 0x06 is the answer for each message taken. Fifteen messages are 15 × 65 541 = 983
    // 115 bytes, within the limit of 1 048 576.
    EXPECT_EQ(end.answer, QByteArray(15, '\x06'));
    EXPECT_TRUE(end.closed);
    QStringList expected;
    for (int i = 0; i < 15; ++i)
        expected.append(QStringLiteral("url ") + urls[i]);
    EXPECT_EQ(received, expected);

    // A client with that many URLs spreads them over connections and gets all sixteen through.
    received.clear();
    // The count was cleared just before, so the sixteen below belong to this call alone.
    EXPECT_TRUE(handOver(urls));
    EXPECT_EQ(received.size(), 16);
    EXPECT_EQ(received.back(), QStringLiteral("url ") + urls.back());
}

// ---- What the listener drops ----

struct GarbageCase {
    const char* name;
    // Sent as they are, header included, so a case can lie about its length or stop in the middle.
    QByteArray bytes;
    bool closeAfterSending; // the peer ends its side once it has sent the bytes
};

// Joins the fixture with a parameter, so its tests have the home and the recorder as well as a
// case.
class Garbage : public InstanceChannelTest, public ::testing::WithParamInterface<GarbageCase> {};

// While the bad peer is still connected a good hand-over goes through; the bad peer gets no
// answer, is closed by the listener, and nothing of it is announced.
TEST_P(Garbage, IsDroppedWhileOthersGetThrough) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    // The bad peer connects and sends first, so the good hand-over below has to get past it and
    // not merely arrive before it.
    const int bad = connectTo(socket());
    ASSERT_GE(bad, 0);
    ASSERT_TRUE(sendAll(bad, GetParam().bytes));
    // Only the sending half is closed. The reading half stays open, so an answer would still be
    // seen.
    if (GetParam().closeAfterSending)
        ::shutdown(bad, SHUT_WR);

    EXPECT_TRUE(handOver({kShow}));
    // Peers that neither finish nor close are let go when their time is up, so this also waits out
    // the silent cases.
    const PeerEnd end = readUntilClosed(bad);
    ::close(bad);
    EXPECT_EQ(end.answer, QByteArray());
    EXPECT_TRUE(end.closed);

    // A second hand-over after the drop shows that the listener itself has survived it.
    EXPECT_TRUE(handOver({kAdd}));
    EXPECT_EQ(received,
              QStringList({QStringLiteral("url ") + kShow, QStringLiteral("url ") + kAdd}));
}

// "Overlong" announces 65 537 bytes, one too many, but sends 100, so only the header tells that it
// is too long. "OverlongUtf8Slash" holds C0 AF, a two-byte form of "/" that UTF-8 forbids.
// "NulByte" gives its length, 17, because the literal would otherwise end at the zero byte: 15
// characters, the zero and an x. The last two cases send an incomplete message or nothing and keep
// the connection open.
INSTANTIATE_TEST_SUITE_P(
    InstanceChannel, Garbage,
    ::testing::Values(
        GarbageCase{"Overlong", header('U', 64 * 1024 + 1) + QByteArray(100, 'x'), false},
        GarbageCase{"LengthNearFourGigabytes", header('U', 0xffffffffu) + "corvella://show", false},
        GarbageCase{"InvalidUtf8", urlMessage("corvella://show?group=\xff\xfe"), false},
        GarbageCase{"OverlongUtf8Slash", urlMessage("corvella://show?path=\xc0\xaf"), false},
        GarbageCase{"Utf16Surrogate", urlMessage("corvella://show?x=\xed\xa0\x80"), false},
        GarbageCase{"Utf8CutAtTheEnd", urlMessage("corvella://show?group=a&\xf0"), false},
        GarbageCase{"Utf8CutAtTheEndOfThreeBytes", urlMessage("corvella://show?x=\xe2\x82"), false},
        GarbageCase{"OtherScheme", urlMessage("https://example.com/?group=abcd1234"), false},
        GarbageCase{"SchemeInCapitals", urlMessage("CORVELLA://show?group=abcd1234"), false},
        GarbageCase{"NoScheme", urlMessage("show?group=abcd1234"), false},
        GarbageCase{"ByteOrderMark",
                    urlMessage("\xef\xbb\xbf"
                               "corvella://show"),
                    false},
        GarbageCase{"LineBreak", urlMessage("corvella://show?x=1\ncorvella://new"), false},
        GarbageCase{"NulByte", urlMessage(QByteArray("corvella://show\0x", 17)), false},
        GarbageCase{"InvalidHost", urlMessage("corvella://[zz]/"), false},
        GarbageCase{"EmptyUrl", header('U', 0), false},
        GarbageCase{"ReopenWithPayload", header('R', 3) + "abc", false},
        GarbageCase{"UnknownKind", header('X', 0), false},
        GarbageCase{"HalfMessageThenClose", header('U', 100) + "corvella:/", true},
        GarbageCase{"HalfHeaderThenClose", QByteArray("U\0\0", 3), true},
        GarbageCase{"HalfMessageThenSilence", header('U', 100) + "corvella:/", false},
        GarbageCase{"SilentPeer", QByteArray(), false}),
    [](const auto& test) { return std::string(test.param.name); });

// A peer that keeps sending a byte now and then, never finishing its message, gets no more time
// than a silent one: it is cut off before the last byte, and the channel goes on serving others.
TEST_F(InstanceChannelTest, TricklingPeerIsCutOffBeforeItsMessageIsWhole) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    const int slow = connectTo(socket());
    ASSERT_GE(slow, 0);
    // 105 bytes in all: five of header and a URL of 100.
    const QByteArray message = urlMessage(urlOfSize(100).toUtf8());
    ASSERT_TRUE(sendAll(slow, message.first(5)));
    // Twenty times the idle time, a byte at a time.
    const qsizetype sent = whileServing([&] {
        // Starts behind the header already sent and stops at 104 at the latest. The last byte is
        // held back, so the message can never become whole.
        qsizetype count = 5;
        while (count < message.size() - 1 && sendAll(slow, message.mid(count, 1))) {
            ++count;
            // A fifth of the idle time, so the pauses are far too short for a limit that starts
            // again with every byte. Only a limit on the whole message can end this.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(InstanceChannel::idleTimeoutMs / 5));
        }
        return count;
    });
    // Less than 104 means that a send failed, which happens once the listener has closed the
    // connection.
    EXPECT_LT(sent, message.size() - 1);
    EXPECT_TRUE(handOver({kShow}));
    const PeerEnd end = readUntilClosed(slow);
    ::close(slow);
    EXPECT_EQ(end.answer, QByteArray());
    EXPECT_EQ(received, QStringList({QStringLiteral("url ") + kShow}));
}

TEST_F(InstanceChannelTest, MessagesBeforeGarbageStayTaken) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    const int fd = connectTo(socket());
    ASSERT_GE(fd, 0);
    // Four messages in one stream: a URL, a reopen, a URL of another scheme and a good URL. The
    // third ends the connection, so the fourth is not taken although it is valid.
    ASSERT_TRUE(sendAll(fd, urlMessage(kShow.toUtf8()) + header('R', 0) +
                                urlMessage("https://example.com/") + urlMessage(kAdd.toUtf8())));
    const PeerEnd end = readUntilClosed(fd);
    ::close(fd);
    // Two answers for the two messages before the bad one. A sender can tell from their number how
    // far it got.
    EXPECT_EQ(end.answer, QByteArray(2, '\x06'));
    EXPECT_EQ(received, QStringList({QStringLiteral("url ") + kShow, QStringLiteral("reopen")}));
}

// A receiver that runs an event loop of its own (an alert) while a later message is taken and
// answered gets that message only after it has returned.
TEST_F(InstanceChannelTest, MessagesAreHandledOneAfterTheOther) {
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    // Set by the client's thread and read by the receiver on this one, hence atomic.
    std::atomic<bool> secondTaken = false;
    QStringList events;
    QObject::connect(&channel, &InstanceChannel::urlReceived, [&](const QString& url) {
        events.append(QStringLiteral("begin ") + url);
        // Only the first URL waits, and it waits for the second to be answered. The second is
        // therefore taken while the first is still being handled.
        if (url == kShow)
            serveUntil([&] { return secondTaken.load(); });
        events.append(QStringLiteral("end ") + url);
    });
    // The first call has to return while its receiver is still waiting, otherwise the second would
    // not be sent and `secondTaken` would stay false.
    EXPECT_TRUE(whileServing([&] {
        const bool first = InstanceChannel::handOver({kShow});
        secondTaken = InstanceChannel::handOver({kAdd});
        return first && secondTaken;
    }));
    // Handling inside the nested loop would give begin, begin, end, end. The order here shows that
    // the second was held until the first receiver returned.
    EXPECT_EQ(events,
              QStringList({QStringLiteral("begin ") + kShow, QStringLiteral("end ") + kShow,
                           QStringLiteral("begin ") + kAdd, QStringLiteral("end ") + kAdd}));
}

// ---- Other users ----

void chmodPath(const QString& path, mode_t mode) {
    // chmod is not subject to the umask, so the mode is exactly the one given.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Changes the path itself even when it is a link. Giving a file away needs root, so the tests that
// use this skip without it.
void chownPath(const QString& path, uid_t owner) {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, owner), 0) << path.toStdString();
}

class OtherUser : public InstanceChannelTest {
  protected:
    void SetUp() override {
        // The fixture's own part comes before the skip, because TearDown runs after a skip too and
        // puts back the TMPDIR saved there.
        InstanceChannelTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
    }
};

TEST_F(OtherUser, CannotReachThePrivateFolder) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    const QString path = socket();
    // 0: refused; 1: connected.
    const int status = asNobody([&] {
        const int fd = connectTo(path);
        // EACCES means the folder could not be entered. A refused connection would have another
        // error and would show that the way to the socket was open.
        return fd < 0 && errno == EACCES ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(received, QStringList());
}

TEST_F(OtherUser, PeerIsClosedUnreadEvenWhenItGetsIn) {
    InstanceChannel channel;
    record(channel);
    ASSERT_TRUE(channel.listen());
    // Opened up on purpose, every folder on the way and the socket, so only the peer check
    // stands between the other user and the program.
    const QStringList folders{home.path(), runtime(), runtime() + QStringLiteral("/corvella")};
    // 0711 lets others pass through a folder but not list it, which is enough to reach a socket
    // whose path is known.
    for (const QString& folder : folders)
        chmodPath(folder, 0711);
    // Connecting to a socket file takes write permission on it, so 0600 would keep the other user
    // out before the peer check.
    chmodPath(socket(), 0666);
    const QString path = socket();
    const QByteArray message = urlMessage(kShow.toUtf8());
    // 0: connected, sent, closed without an answer; 1: answered; 2: not connected.
    const int status = asNobody([&] {
        const int fd = connectTo(path);
        if (fd < 0)
            return 2;
        sendAll(fd, message);
        pollfd wait{fd, POLLIN, 0};
        char answer = 0;
        // poll also wakes when the listener closes the connection. recv then gives 0 and not 1, so
        // only a real byte counts as an answer.
        const bool answered = ::poll(&wait, 1, 10000) == 1 && ::recv(fd, &answer, 1, 0) == 1;
        return answered ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(received, QStringList());

    // Made private again first, since a hand-over passes over a socket folder that is open to
    // others and would not find this instance.
    for (const QString& folder : folders)
        chmodPath(folder, 0700);
    EXPECT_TRUE(handOver({kAdd}));
    EXPECT_EQ(received, QStringList(QStringLiteral("url ") + kAdd));
}

TEST_F(OtherUser, HandOverSendsNothingToTheirListener) {
    ASSERT_TRUE(InstanceChannel::socketPath());
    // It offers the very bytes that confirm a message, so a client that went by the answer alone
    // would believe it had reached the instance.
    ForeignListener listener(QFile::encodeName(socket()), "\x06\x06");
    ASSERT_TRUE(listener.started());
    // Somebody does listen on the path, but under another user id, which has to count as a failed
    // hand-over.
    EXPECT_FALSE(InstanceChannel::handOver({kShow}));
    EXPECT_EQ(listener.outcome(), 0) << "the foreign listener got bytes";
}

// ---- Where the socket is ----

enum class Expect { Runtime, Fallback, Home, Nothing };

struct FolderCase {
    const char* name;
    // Runs in the test body, after SetUp, and changes the environment or the folders before the
    // path is first asked for.
    std::function<void(InstanceChannelTest&)> prepare;
    Expect expect;
    // Set for the cases that give a folder to another user.
    bool needsRoot = false;
};

class SocketFolder : public InstanceChannelTest,
                     public ::testing::WithParamInterface<FolderCase> {};

// mkpath creates the folder under the umask; the chmod then sets the exact mode, on the last
// folder only.
void makeFolder(const QString& path, mode_t mode) {
    ASSERT_TRUE(QDir().mkpath(path));
    chmodPath(path, mode);
}

TEST_P(SocketFolder, IsChosenAndCheckedByTheRules) {
    // Checked before `prepare`, whose change of owner would fail without root.
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of another user";
    GetParam().prepare(*this);
    const std::optional<QString> path = InstanceChannel::socketPath();
    switch (GetParam().expect) {
    case Expect::Runtime:
        // Read from the environment, as the case may have changed it. Cleaned because
        // RuntimeWithTrailingSlash ends it in "//", which the chosen path must not contain.
        ASSERT_EQ(path, QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")) +
                            QStringLiteral("/corvella/instance.sock"));
        break;
    case Expect::Fallback:
        ASSERT_EQ(path, fallback() + QStringLiteral("/instance.sock"));
        break;
    case Expect::Home:
        ASSERT_EQ(path, homeFolder() + QStringLiteral("/instance.sock"));
        break;
    case Expect::Nothing:
        // This branch returns, because the checks after the switch use the path and there is none.
        EXPECT_EQ(path, std::nullopt);
        InstanceChannel channel;
        EXPECT_FALSE(channel.listen());
        EXPECT_FALSE(InstanceChannel::handOver({kShow}));
        return;
    }
    const QString folder = QFileInfo(*path).path();
    // Holds for each of the three places, whether the folder was made by the call or, as in
    // FallbackMadePrivate, was there before.
    EXPECT_EQ(modeOf(folder), 0700u);
    InstanceChannel channel;
    EXPECT_TRUE(channel.listen());
    EXPECT_EQ(modeOf(*path) & 0777, 0600u);
}

// The places are tried in a fixed order: the runtime folder, the one in TMPDIR, the one in the
// home. To reach a later place, a case spoils those before it. FallbackMadeOpen unsets the runtime
// folder and opens the fallback to 0755, so the home is chosen; FallbackOpenAndHomeFolderOpen
// spoils that too and nothing is left.
INSTANTIATE_TEST_SUITE_P(
    InstanceChannel, SocketFolder,
    ::testing::Values(
        FolderCase{"PrivateRuntimeFolder", [](InstanceChannelTest&) {}, Expect::Runtime},
        FolderCase{"RuntimeWithTrailingSlash",
                   [](InstanceChannelTest&) {
                       qputenv("XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR") + "//");
                   },
                   Expect::Runtime},
        FolderCase{"NoRuntime", [](InstanceChannelTest&) { qunsetenv("XDG_RUNTIME_DIR"); },
                   Expect::Fallback},
        FolderCase{"RelativeRuntime",
                   [](InstanceChannelTest&) { qputenv("XDG_RUNTIME_DIR", ".runtime"); },
                   Expect::Fallback},
        FolderCase{
            "RuntimeOpenToTheGroup",
            [](InstanceChannelTest&) { chmodPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), 0750); },
            Expect::Fallback},
        FolderCase{"RuntimeIsAFile",
                   [](InstanceChannelTest& test) {
                       writeAll(test.home.file(QStringLiteral("runtime-file")), "x");
                       qputenv("XDG_RUNTIME_DIR",
                               QFile::encodeName(test.home.file(QStringLiteral("runtime-file"))));
                   },
                   Expect::Fallback},
        FolderCase{"RuntimeOfAnotherUser",
                   [](InstanceChannelTest&) {
                       chownPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), kNobody);
                   },
                   Expect::Fallback, true},
        FolderCase{"RuntimeTooDeepForASocket",
                   [](InstanceChannelTest& test) {
                       // 90 bytes and the 23 of "/corvella/instance.sock" make 113, more than the
                       // 108 of a socket address even without the home's path.
                       const QString deep = test.home.file(QString(90, QLatin1Char('d')));
                       makeFolder(deep, 0700);
                       qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
                   },
                   Expect::Fallback},
        FolderCase{"RuntimeSubfolderOpen",
                   [](InstanceChannelTest& test) {
                       // The folder is the user's own, but its mode is not put right; the whole
                       // place is passed over.
                       makeFolder(test.runtime() + QStringLiteral("/corvella"), 0755);
                   },
                   Expect::Fallback},
        FolderCase{"RuntimeSubfolderIsALink",
                   [](InstanceChannelTest& test) {
                       // The target is private, so the link itself is the only reason for passing
                       // the place over.
                       makeFolder(test.home.file(QStringLiteral("elsewhere")), 0700);
                       QFile::link(test.home.file(QStringLiteral("elsewhere")),
                                   test.runtime() + QStringLiteral("/corvella"));
                   },
                   Expect::Fallback},
        FolderCase{"FallbackMadeOpen",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       makeFolder(test.fallback(), 0755);
                   },
                   Expect::Home},
        FolderCase{"FallbackOfAnotherUser",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       makeFolder(test.fallback(), 0700);
                       chownPath(test.fallback(), kNobody);
                   },
                   Expect::Home, true},
        FolderCase{"FallbackIsALinkToAPrivateFolder",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       makeFolder(test.home.file(QStringLiteral("elsewhere")), 0700);
                       QFile::link(test.home.file(QStringLiteral("elsewhere")), test.fallback());
                   },
                   Expect::Home},
        FolderCase{"FallbackIsAFile",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       writeAll(test.fallback(), "x");
                   },
                   Expect::Home},
        FolderCase{"FallbackMadePrivate",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       // A folder that is already there is used when it is the user's own and
                       // private.
                       makeFolder(test.fallback(), 0700);
                   },
                   Expect::Fallback},
        FolderCase{"FallbackOpenAndHomeFolderOpen",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       makeFolder(test.fallback(), 0777);
                       makeFolder(test.homeFolder(), 0755);
                   },
                   Expect::Nothing},
        FolderCase{"FallbackOpenAndHomeFolderIsALink",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       makeFolder(test.fallback(), 0777);
                       makeFolder(test.home.file(QStringLiteral("elsewhere")), 0700);
                       // The parent has to exist for the link to be made in it.
                       makeFolder(QFileInfo(test.homeFolder()).path(), 0700);
                       QFile::link(test.home.file(QStringLiteral("elsewhere")), test.homeFolder());
                   },
                   Expect::Nothing},
        FolderCase{"FallbackOpenAndHomeTooDeepForASocket",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       makeFolder(test.fallback(), 0777);
                       test.deepHome();
                   },
                   Expect::Nothing},
        FolderCase{"FallbackOpenAndRelativeHome",
                   [](InstanceChannelTest& test) {
                       qunsetenv("XDG_RUNTIME_DIR");
                       makeFolder(test.fallback(), 0777);
                       // A relative home would depend on the folder the program was started in, so
                       // it is no place for a socket.
                       qputenv("HOME", "home");
                   },
                   Expect::Nothing}),
    [](const auto& test) { return std::string(test.param.name); });

// The user's lock keeps the instance single where no socket can be had: another user took the
// temporary folder's name and the home is too deep for a socket address.
TEST_F(InstanceChannelTest, UserLockKeepsOneInstanceWithoutASocket) {
    qunsetenv("XDG_RUNTIME_DIR");
    makeFolder(fallback(), 0777);
    deepHome();
    // Makes sure that no place is left, as the test would otherwise show the socket at work and
    // not the lock.
    ASSERT_EQ(InstanceChannel::socketPath(), std::nullopt);

    auto first = std::make_unique<InstanceChannel>();
    // listen fails for want of a socket, yet no other instance is reported. With the two results a
    // caller can tell "runs without a channel" from "already running".
    EXPECT_FALSE(first->listen());
    EXPECT_FALSE(first->anotherInstance());
    InstanceChannel second;
    EXPECT_FALSE(second.listen());
    // The first has no socket, so only the lock it still holds can tell the second about it.
    EXPECT_TRUE(second.anotherInstance());
    // The foreign folder is left as it was.
    EXPECT_EQ(modeOf(fallback()), 0777u);
    EXPECT_EQ(QDir(fallback()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList());

    first.reset();
    // Still false, since there is no place for a socket now either, but the lock is free and so no
    // other instance is reported.
    EXPECT_FALSE(second.listen());
    EXPECT_FALSE(second.anotherInstance());
}

// Starts with one home share the instance whichever socket folder they find; starts with
// different homes that share a socket folder are kept apart by the lock beside the socket.
TEST_F(InstanceChannelTest, EitherLockMakesAStartNoInstance) {
    InstanceChannel first;
    ASSERT_TRUE(first.listen());
    // One instance holds two locks, one in the home and one beside the socket. Each of the starts
    // below meets just one of them.
    EXPECT_EQ(modeOf(homeFolder() + QStringLiteral("/instance.lock")), 0600u);
    EXPECT_EQ(modeOf(runtime() + QStringLiteral("/corvella/instance.lock")), 0600u);

    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // This start would find the fallback folder, where nobody listens, so only the lock in the
    // shared home can stop it.
    qunsetenv("XDG_RUNTIME_DIR");
    InstanceChannel sameHome;
    EXPECT_FALSE(sameHome.listen());
    EXPECT_TRUE(sameHome.anotherInstance());
    // The refused start left no socket there, which later starts could have mistaken for the
    // instance.
    EXPECT_FALSE(QFileInfo::exists(fallback() + QStringLiteral("/instance.sock")));

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    const QString otherHome = home.file(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(otherHome));
    // With another home the home's lock is free, and the lock beside the shared socket has to
    // refuse the start.
    qputenv("HOME", QFile::encodeName(otherHome));
    InstanceChannel sameSocket;
    EXPECT_FALSE(sameSocket.listen());
    EXPECT_TRUE(sameSocket.anotherInstance());
    // The first instance is still reached, so neither refused start replaced or removed its
    // socket.
    EXPECT_TRUE(handOver({}));
}

// With the temporary folder taken by another user, the socket is in the home folder, and it
// goes with the instance when it ends.
TEST_F(OtherUser, TakenFallbackMovesTheSocketHome) {
    qunsetenv("XDG_RUNTIME_DIR");
    makeFolder(fallback(), 0700);
    // The mode is 0700 as wanted, so the owner is the only thing wrong with the folder.
    chownPath(fallback(), kNobody);
    auto channel = std::make_unique<InstanceChannel>();
    record(*channel);
    ASSERT_TRUE(channel->listen());
    // Hides the fixture's `socket()`, which names the path in the runtime folder.
    const QString socket = homeFolder() + QStringLiteral("/instance.sock");
    EXPECT_EQ(modeOf(socket) & 0777, 0600u);
    EXPECT_TRUE(handOver({kShow}));
    EXPECT_EQ(received, QStringList(QStringLiteral("url ") + kShow));

    InstanceChannel second;
    EXPECT_FALSE(second.listen());
    // The second start looks in the home as well and finds the first one's lock there.
    EXPECT_TRUE(second.anotherInstance());
    channel.reset();
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_TRUE(second.listen());
}

TEST_F(InstanceChannelTest, FolderIsPrivateUnderAnyUmask) {
    // This mask also takes the owner's write permission: a folder made with 0700 would come out as
    // 0500. Getting 0700 therefore takes setting the mode after the folder is made. The mask holds
    // for the whole process, so it is put back before the first assertion can end the test.
    const mode_t saved = ::umask(0277);
    const std::optional<QString> path = InstanceChannel::socketPath();
    ::umask(saved);
    ASSERT_TRUE(path);
    EXPECT_EQ(modeOf(runtime() + QStringLiteral("/corvella")), 0700u);
}

} // namespace

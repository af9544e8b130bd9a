// The launcher's own client of the hand-over, against the main program's channel over real
// sockets: the two share no code, so they must agree on where the socket is and on the bytes.
#include "InstanceClient.h"

#include "platform/InstanceChannel.h"
#include "support/ForeignListener.h"
#include "support/ServeUntil.h"
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "launcher/Printers.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

// Found by argument-dependent lookup, so failures name the outcome.
namespace InstanceClient {
// Any value other than Taken and Unanswered prints as "NotTaken", so a value added to Delivery
// needs its own branch here or failures will name the wrong outcome.
void PrintTo(Delivery delivery, std::ostream* out) {
    *out << (delivery == Delivery::Taken        ? "Taken"
             : delivery == Delivery::Unanswered ? "Unanswered"
                                                : "NotTaken");
}
} // namespace InstanceClient

namespace {

using Delivery = InstanceClient::Delivery;

// This is 42 bytes long, which the busy-program test relies on: it expects 0x2a in the length
// bytes ahead of the URL. Changing the text means changing that number.
const QByteArray kShow = "corvella://show?x=812&y=797&group=3fa85f64";

// Delivers from another thread while this one serves the channel.
Delivery deliverServing(const QByteArray& url) {
    // Both threads touch this flag while they run, so it is atomic. The plain delivery variable
    // needs no lock, because the worker writes it before it ends and this thread reads it only
    // after join().
    std::atomic<bool> finished = false;
    Delivery delivery = Delivery::NotTaken;
    std::thread worker([&] {
        delivery = InstanceClient::deliver(url.toStdString());
        finished = true;
    });
    // The client blocks its own thread until it has an outcome, and the channel can only answer
    // while this thread serves it. Calling deliver() directly here would leave the client waiting
    // for a reply that nobody sends.
    serveUntil([&] { return finished.load(); });
    worker.join();
    return delivery;
}

// A socket bound at the path; it listens when asked, and never accepts.
int bindAt(const QByteArray& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zero fill supplies the terminator that memcpy leaves out. The path has to be shorter
    // than sun_path, 108 bytes on Linux; nothing here checks it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A socket that is bound but not listening refuses connections. Once it listens, the kernel
    // completes up to a backlog of connections by itself, so a client can connect and send
    // although accept() is never called here.
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
}

// Gives each test a temporary home with its own TMPDIR inside, so the fallback folder for sockets
// is not shared with the real one of this user. The members are public because the lambdas in the
// PathCase table change the fixture from outside the class.
class InstanceClientTest : public ::testing::Test {
  public:
    void SetUp() override {
        // An unset variable and an empty one are kept apart: nullopt makes TearDown unset TMPDIR
        // again instead of leaving it as an empty string.
        savedTmp =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        QDir().mkpath(home.file(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(home.file(QStringLiteral("tmp"))));
    }
    void TearDown() override {
        if (savedTmp)
            qputenv("TMPDIR", *savedTmp);
        else
            qunsetenv("TMPDIR");
    }

    // XDG_RUNTIME_DIR unset and the temporary fallback folder open to everyone, as another
    // user who made it first could leave it.
    void takeFallback() {
        // Without a runtime folder the temporary one is next in line. Its name ends in the
        // effective user id and must match what both sides build. The chmod is separate because
        // mkdir's mode is cut by the umask, and the case depends on the folder really being open.
        qunsetenv("XDG_RUNTIME_DIR");
        const QByteArray folder =
            qgetenv("TMPDIR") + "/corvella-" + QByteArray::number(::geteuid());
        ::mkdir(folder, 0700);
        ::chmod(folder, 0777);
    }

    // The socket path the main program uses, its folder made.
    QByteArray socket() const { return QFile::encodeName(*InstanceChannel::socketPath()); }

    TempHome home;
    std::optional<QByteArray> savedTmp;
};

// ---- The same socket as the main program ----

struct PathCase {
    const char* name;
    // Runs after SetUp and before either side is asked for its path, so it can change the
    // environment and the folders that both will see.
    std::function<void(InstanceClientTest&)> prepare;
    bool socket; // whether there is one at all
};
void PrintTo(const PathCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SamePath : public InstanceClientTest, public ::testing::WithParamInterface<PathCase> {};

// The order of the three calls is the test: the launcher is asked, then the main program, whose
// call makes the folder, then the launcher again. The first answer has to be nothing, the last one
// the program's path byte for byte, or nothing when the program finds no place either.
TEST_P(SamePath, AsTheMainProgram) {
    GetParam().prepare(*this);
    // The launcher never makes the folder: before the main program has, there is no socket.
    const std::optional<std::string> before = InstanceClient::socketPath();
    const std::optional<QString> program = InstanceChannel::socketPath();
    const std::optional<std::string> after = InstanceClient::socketPath();
    ASSERT_EQ(program.has_value(), GetParam().socket);
    EXPECT_EQ(before, std::nullopt);
    EXPECT_EQ(after,
              program ? std::optional(QFile::encodeName(*program).toStdString()) : std::nullopt);
}

void setRuntime(const QByteArray& value) {
    qputenv("XDG_RUNTIME_DIR", value);
}

INSTANTIATE_TEST_SUITE_P(
    InstanceClient, SamePath,
    ::testing::Values(
        PathCase{"PrivateRuntime", [](InstanceClientTest&) {}, true},
        PathCase{"RuntimeWithDotsAndSlashes",
                 [](InstanceClientTest& test) {
                     // The detour goes through tmp, which SetUp made, and comes back to .runtime,
                     // so it names the usual folder in another spelling. Both sides have to treat
                     // the dots and doubled slashes alike, since the paths are compared as text.
                     setRuntime(QFile::encodeName(test.home.path()) + "/./tmp/..//.runtime/");
                 },
                 true},
        PathCase{"NoRuntime", [](InstanceClientTest&) { qunsetenv("XDG_RUNTIME_DIR"); }, true},
        PathCase{"RelativeRuntime", [](InstanceClientTest&) { setRuntime(".runtime"); }, true},
        PathCase{"RuntimeOpenToOthers",
                 [](InstanceClientTest& test) {
                     ::chmod(QFile::encodeName(test.home.file(QStringLiteral(".runtime"))), 0705);
                 },
                 true},
        PathCase{"RuntimeTooDeep",
                 [](InstanceClientTest& test) {
                     // A socket address holds 108 bytes on Linux. Ninety characters on top of the
                     // home path leave too few for the rest, so although the folder is private
                     // both sides must pass it over and agree on another.
                     const QString deep = test.home.file(QString(90, QLatin1Char('d')));
                     QDir().mkpath(deep);
                     ::chmod(QFile::encodeName(deep), 0700);
                     setRuntime(QFile::encodeName(deep));
                 },
                 true},
        PathCase{"TmpWithTrailingSlash",
                 [](InstanceClientTest&) {
                     qunsetenv("XDG_RUNTIME_DIR");
                     // Appending a folder name to this value could give a doubled slash. The two
                     // sides must spell the result the same way.
                     qputenv("TMPDIR", qgetenv("TMPDIR") + "/");
                 },
                 true},
        PathCase{"FallbackMadeOpen",
                 [](InstanceClientTest&) {
                     qunsetenv("XDG_RUNTIME_DIR");
                     const QByteArray folder =
                         qgetenv("TMPDIR") + "/corvella-" + QByteArray::number(::geteuid());
                     ::mkdir(folder, 0700);
                     ::chmod(folder, 0770);
                 },
                 true},
        PathCase{"FallbackOpenAndNoRoomAtHome",
                 [](InstanceClientTest& test) {
                     test.takeFallback();
                     // With the fallback taken, only the home folder is left.
                     // "/Library/Application Support/Corvella/Instance/instance.sock" is 60 bytes,
                     // so with 100 more from this name the path passes 108 and there is no socket
                     // at all.
                     const QString deep = test.home.file(QString(100, QLatin1Char('h')));
                     QDir().mkpath(deep);
                     qputenv("HOME", QFile::encodeName(deep));
                 },
                 false},
        PathCase{"FallbackOpenAndHomeFolderOpen",
                 [](InstanceClientTest& test) {
                     test.takeFallback();
                     const QString folder = test.home.file(
                         QStringLiteral("Library/Application Support/Corvella/Instance"));
                     // The folder has to exist before the program looks, because the case is about
                     // one found with mode 0755. Others may read it, so it is not private and is
                     // refused, not used as it stands.
                     QDir().mkpath(folder);
                     ::chmod(QFile::encodeName(folder), 0755);
                 },
                 false},
        PathCase{"RuntimeFolderIsALink",
                 [](InstanceClientTest& test) {
                     const QString elsewhere = test.home.file(QStringLiteral("elsewhere"));
                     QDir().mkpath(elsewhere);
                     ::chmod(QFile::encodeName(elsewhere), 0700);
                     // The link points at a private folder of the same user. Whichever way the
                     // main program treats such a link, the launcher has to reach the same path.
                     QFile::link(elsewhere, test.home.file(QStringLiteral(".runtime/corvella")));
                 },
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Delivering ----

TEST_F(InstanceClientTest, RunningProgramTakesTheUrl) {
    InstanceChannel channel;
    QStringList received;
    QObject::connect(&channel, &InstanceChannel::urlReceived,
                     [&](const QString& url) { received.append(url); });
    ASSERT_TRUE(channel.listen());
    EXPECT_EQ(deliverServing(kShow), Delivery::Taken);
    // A URL of the largest size the program takes.
    const QByteArray largest = "corvella://new?x=" + QByteArray(64 * 1024 - 17, '1');
    EXPECT_EQ(deliverServing(largest), Delivery::Taken);
    EXPECT_EQ(received, QStringList({QString::fromLatin1(kShow), QString::fromLatin1(largest)}));
}

// With the temporary folder taken, both ends move to the home folder.
TEST_F(InstanceClientTest, ProgramInTheHomeFolderTakesTheUrl) {
    // This has to come before listen(), which settles where the channel puts its socket. The
    // client's path is asked for only afterwards, since it reports none until the folder exists.
    takeFallback();
    InstanceChannel channel;
    QStringList received;
    QObject::connect(&channel, &InstanceChannel::urlReceived,
                     [&](const QString& url) { received.append(url); });
    ASSERT_TRUE(channel.listen());
    EXPECT_EQ(InstanceClient::socketPath(),
              QFile::encodeName(home.file(QStringLiteral(
                                    "Library/Application Support/Corvella/Instance/instance.sock")))
                  .toStdString());
    EXPECT_EQ(deliverServing(kShow), Delivery::Taken);
    EXPECT_EQ(received, QStringList({QString::fromLatin1(kShow)}));
}

TEST_F(InstanceClientTest, UrlTheProgramRefusesIsNotTaken) {
    InstanceChannel channel;
    QStringList received;
    QObject::connect(&channel, &InstanceChannel::urlReceived,
                     [&](const QString& url) { received.append(url); });
    ASSERT_TRUE(channel.listen());
    EXPECT_EQ(deliverServing("https://example.com/"), Delivery::NotTaken);
    // One byte over the limit: 17 for the fixed part and 65520 digits. A refusal has to come back
    // as NotTaken, not Unanswered, and urlReceived must stay silent for both URLs.
    EXPECT_EQ(deliverServing("corvella://new?x=" + QByteArray(64 * 1024 - 16, '1')),
              Delivery::NotTaken);
    EXPECT_EQ(received, QStringList());
}

TEST_F(InstanceClientTest, NothingListeningIsNotTaken) {
    // No socket file exists yet. Below, closing a bound socket leaves its file behind, so the
    // second delivery finds a file whose connection is refused. Both have to give the same
    // outcome.
    EXPECT_EQ(InstanceClient::deliver(kShow.toStdString()), Delivery::NotTaken);
    // The socket of a program that was killed.
    const int dead = bindAt(socket(), false);
    ::close(dead);
    EXPECT_EQ(InstanceClient::deliver(kShow.toStdString()), Delivery::NotTaken);
}

// A program that is alive but does not get to its socket in time: the URL waits there for it,
// and the handler is not started to hand it over a second time.
TEST_F(InstanceClientTest, BusyProgramLeavesTheUrlUnanswered) {
    const int busy = bindAt(socket(), true);
    // The connection succeeds through the listen backlog and the bytes wait in the kernel's
    // buffer, but no answer comes, so the client gives up by itself. The accept() below then picks
    // up that same connection.
    EXPECT_EQ(InstanceClient::deliver(kShow.toStdString()), Delivery::Unanswered);
    const int peer = ::accept(busy, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    char bytes[128] = {};
    const ssize_t count = ::recv(peer, bytes, sizeof bytes, 0);
    // The message is "U", the length in four bytes with the highest first, then the URL: 5 + 42 =
    // 47 bytes, well within the buffer. The literal needs its explicit size of 5 because it
    // contains NUL bytes.
    EXPECT_EQ(QByteArray(bytes, static_cast<int>(count)), QByteArray("U\0\0\0\x2a", 5) + kShow);
    ::close(peer);
    ::close(busy);
}

TEST_F(InstanceClientTest, ListenerOfAnotherUserGetsNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ForeignListener listener(socket(), "\x06");
    // Without a running listener the delivery would be NotTaken for the wrong reason, so the test
    // stops here if it did not start. The outcome below then shows that the client held back the
    // URL itself, not only that it reported failure.
    ASSERT_TRUE(listener.started());
    EXPECT_EQ(InstanceClient::deliver(kShow.toStdString()), Delivery::NotTaken);
    EXPECT_EQ(listener.outcome(), 0) << "the foreign listener got bytes";
}

} // namespace

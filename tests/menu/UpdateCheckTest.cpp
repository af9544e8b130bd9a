/*
 * Runs UpdateCheck against small HTTP servers on the loopback interface and compares the pages it
 * announces with the expected ones. FeedServer gives a canned reply or none, while
 * PaddedFeedServer streams a large body and counts what gets out. runCheck() waits in an event
 * loop, and that same loop drives the servers' socket handlers, so they need no thread of their
 * own. The size tests must then call waitForEnd() before reading the server's counters, because
 * the check can finish before the server sees the connection close.
 */
#include "menu/UpdateCheck.h"
#include "menu/AppInfo.h"

#include "launcher/Printers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// A feed server on the loopback interface: answers every request with one canned HTTP/1.1
// response, or keeps the connection open without a word when it has none.
class FeedServer {
  public:
    explicit FeedServer(QByteArray canned) : response(std::move(canned)) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    // The request may arrive in several reads, so the answer waits for the blank
                    // line that ends the headers.
                    if (!request.contains("\r\n\r\n") || response.isEmpty())
                        return;
                    socket->write(response);
                    // Qt closes the connection only after the queued response has been written, so
                    // the reply is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // listen() was given no port, so the system picked a free one; the address is known only once
    // the server is listening.
    QUrl feed() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/updates/corvella.json").arg(server.serverPort()));
    }
    QByteArray request;

  private:
    QTcpServer server;
    QByteArray response;
};

// An empty body still gives a non-empty response with length 0, which FeedServer sends. Only an
// empty response keeps it silent.
QByteArray httpResponse(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The pages the check announced before it finished.
QStringList runCheck(const QUrl& feed, int timeoutMs = UpdateCheck::defaultTimeoutMs) {
    UpdateCheck check(feed, timeoutMs);
    // Both spies must be attached before start(), or an early signal would be lost.
    QSignalSpy found(&check, &UpdateCheck::updateFound);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    check.start();
    // wait() counts only signals sent while it runs, so finished has to come after start() has
    // returned. The 60 seconds guard against a hang and are separate from the check's own
    // timeoutMs.
    EXPECT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.count(), 1);
    QStringList pages;
    for (const QList<QVariant>& arguments : found)
        pages.append(arguments.at(0).toUrl().toString());
    return pages;
}

const QString kPage = AppInfo::pageURL().toString();

struct FeedCase {
    const char* name;
    QByteArray status;
    QByteArray body;
    QStringList pages; // announced
    // GoogleTest prints a parameter through this, so a failure shows the case name.
    friend void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }
};

class Feeds : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feeds, AnnounceOnlyANewerVersion) {
    FeedServer server(httpResponse(GetParam().status, GetParam().body));
    EXPECT_EQ(runCheck(server.feed()), GetParam().pages);
    EXPECT_TRUE(server.request.startsWith("GET /updates/corvella.json HTTP/1.1\r\n"))
        << server.request.toStdString();
}

// The fallback cases carry a newer version with an address that is not http or https with a host,
// and expect kPage instead. A value that is not a string spoils the whole feed: "size": 12 or a
// null url suppresses the update even though 0.2.0 is newer. The HTTP status is not consulted, as
// the 404 case shows. The javascript case needs the R"j( delimiter because its text contains )"
// and would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Feeds,
    ::testing::Values(
        FeedCase{"VersionAloneOpensProgramsPage", "200 OK", R"({"version": "0.2.0"})", {kPage}},
        FeedCase{"WebUrlIsOpened",
                 "200 OK",
                 R"({"version": "0.2.0", "url": "https://example.org/get/0.2.0?from=menu"})",
                 {QStringLiteral("https://example.org/get/0.2.0?from=menu")}},
        FeedCase{"PlainHttpUrlIsOpened",
                 "200 OK",
                 R"({"version": "0.2.0", "url": "http://example.org/get"})",
                 {QStringLiteral("http://example.org/get")}},
        FeedCase{"InvalidUrlFallsBack",
                 "200 OK",
                 R"({"version": "0.2.0", "url": "https://exa mple.org/["})",
                 {kPage}},
        FeedCase{"RelativeUrlFallsBack",
                 "200 OK",
                 R"({"version": "0.2.0", "url": "get/0.2.0"})",
                 {kPage}},
        FeedCase{"FileUrlFallsBack",
                 "200 OK",
                 R"({"version": "0.2.0", "url": "file:///etc/passwd"})",
                 {kPage}},
        FeedCase{"JavascriptUrlFallsBack",
                 "200 OK",
                 R"j({"version": "0.2.0", "url": "javascript:alert(1)"})j",
                 {kPage}},
        FeedCase{"OtherSchemeFallsBack",
                 "200 OK",
                 R"({"version": "0.2.0", "url": "corvella://x"})",
                 {kPage}},
        FeedCase{"HttpWithoutHostFallsBack",
                 "200 OK",
                 R"({"version": "0.2.0", "url": "https:/x"})",
                 {kPage}},
        FeedCase{"ErrorStatusBodyIsStillRead", "404 Not Found", R"({"version": "0.2.0"})", {kPage}},
        FeedCase{"SameVersion", "200 OK", R"({"version": "0.1.1"})", {}},
        FeedCase{"OlderVersion", "200 OK", R"({"version": "0.1"})", {}},
        FeedCase{"NoVersion", "200 OK", R"({"url": "https://example.org/"})", {}},
        FeedCase{"NumberBesideVersion", "200 OK", R"({"version": "0.2.0", "size": 12})", {}},
        FeedCase{"NumberVersion", "200 OK", R"({"version": 2})", {}},
        FeedCase{"NullUrl", "200 OK", R"({"version": "0.2.0", "url": null})", {}},
        FeedCase{"TopLevelArray", "200 OK", R"([{"version": "0.2.0"}])", {}},
        FeedCase{"NotJson", "200 OK", "<html>version 0.2.0</html>", {}},
        FeedCase{"EmptyBody", "200 OK", "", {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(UpdateCheck, SilentServerEndsAtTheTimeOut) {
    FeedServer server{QByteArray()};
    // Finishing here depends on the 300 ms limit alone, since the server accepts the connection
    // and never answers or closes it.
    EXPECT_EQ(runCheck(server.feed(), 300), QStringList());
}

TEST(UpdateCheck, NoServerFindsNothing) {
    QUrl feed;
    {
        // Borrows a free port and gives it up at the end of the block, so the address is well
        // formed but nobody listens there.
        FeedServer closed{QByteArray()};
        feed = closed.feed();
    }
    EXPECT_EQ(runCheck(feed), QStringList());
}

// ---- The size of the feed ----

enum class Framing { ContentLength, Chunked, UntilClose };

// A feed server that sends a body of `bodyBytes`: spaces, then a feed naming version 0.2.0 (so
// whoever reads all of it finds an update). It hands the body to the connection in pieces as the
// client takes them and counts the bytes that got out before the client hung up.
class PaddedFeedServer {
  public:
    PaddedFeedServer(Framing bodyFraming, qint64 size) : framing(bodyFraming), bodyBytes(size) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl feed() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/updates/corvella.json").arg(server.serverPort()));
    }

    // Serves until the connection is over, the client's side or this one's.
    void waitForEnd() {
        // Each pass handles the pending events for at most about 50 ms; the deadline ends the loop
        // if the disconnect never comes.
        for (QDeadlineTimer deadline(60000); !ended && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(ended);
    }

    // Counts what the system's socket accepted, which can be well ahead of what the client has
    // read.
    qint64 sent = 0;     // bytes of the response the connection took, headers included
    qint64 total = 0;    // bytes of the whole response
    bool hungUp = false; // the client closed before the whole response was out

  private:
    static constexpr qint64 kPiece = 64 * 1024;
    static constexpr QByteArrayView kFeed = R"({"version": "0.2.0"})";

    // The first complete request sends the head and the first pieces; after that each bytesWritten
    // signal tops up the queue until fill() closes the connection or the client does. The counters
    // belong to the server, not the socket, so one instance can serve only one connection.
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 bytes) {
            sent += bytes;
            fill(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            hungUp = sent < total;
            ended = true;
            // The socket is still emitting its own signal here, so it must not be deleted on the
            // spot.
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            request += socket->readAll();
            // A non-empty head marks the request as answered; later data must not send a second
            // head.
            if (!request.contains("\r\n\r\n") || !head.isEmpty())
                return;
            head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            if (framing == Framing::ContentLength)
                head += "Content-Length: " + QByteArray::number(bodyBytes) + "\r\n";
            if (framing == Framing::Chunked)
                head += "Transfer-Encoding: chunked\r\n";
            head += "Connection: close\r\n\r\n";
            total = head.size() + bodyBytes;
            if (framing == Framing::Chunked) {
                // Has to split the body exactly as fill() does, or hungUp would be wrong. For 1
                // MiB that is 16 chunks, each adding "10000\r\n" and a closing "\r\n", so 9 bytes
                // apiece and 144 in all.
                for (qint64 rest = bodyBytes; rest > 0; rest -= kPiece)
                    total += chunkFrame(std::min(rest, kPiece)).size() + 2;
                // The closing "0\r\n\r\n".
                total += 5;
            }
            socket->write(head);
            fill(socket);
        });
    }

    // Chunk sizes are written in hexadecimal: 65536 becomes "10000".
    static QByteArray chunkFrame(qint64 size) { return QByteArray::number(size, 16) + "\r\n"; }

    // Keeps a few pieces queued, so the whole body is never in memory at once.
    void fill(QTcpSocket* socket) {
        // Stops once the client has gone. A piece is added only while less than 256 KiB is
        // waiting, so the queue stays near 320 KiB at most.
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * kPiece && queued < bodyBytes) {
            const qint64 size = std::min(kPiece, bodyBytes - queued);
            QByteArray piece(size, ' ');
            // The feed itself ends the body.
            const qint64 feedStart = bodyBytes - kFeed.size();
            // The feed can straddle two pieces. With a body of 1048577 bytes it starts at 1048557:
            // the sixteenth piece takes its first 19 bytes at offset 65517, and the last piece,
            // one byte long, takes the closing brace.
            if (queued + size > feedStart) {
                const qint64 from = std::max(feedStart, queued);
                piece.replace(from - queued, queued + size - from,
                              kFeed.sliced(from - feedStart, queued + size - from).toByteArray());
            }
            queued += size;
            if (framing == Framing::Chunked)
                piece = chunkFrame(size) + piece + "\r\n";
            // queued already includes this piece, so equality means it is the last one and must
            // carry the end marker.
            if (framing == Framing::Chunked && queued == bodyBytes)
                piece += "0\r\n\r\n";
            socket->write(piece);
        }
        // Closing waits for an empty queue, so sent can reach total. With UntilClose, this close
        // is what tells the client that the body is complete.
        if (queued == bodyBytes && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    }

    Framing framing;
    qint64 bodyBytes;
    // Leaves out the head and chunk framing, unlike sent.
    qint64 queued = 0; // body bytes handed to the connection
    bool ended = false;
    QByteArray request;
    QByteArray head;
    // Declared last so that it is destroyed first, with the sockets it owns, while the members
    // their handlers use still exist.
    QTcpServer server;
};

struct SizeCase {
    const char* name;
    Framing framing;
    qint64 bodyBytes;
    QStringList pages; // announced
    // Also empty for the cases one byte over: the connection's buffers may swallow such a small
    // response whole, so whether the client cuts it off cannot be relied on.
    std::optional<qint64>
        cut; // the most bytes that get out before the client hangs up, when it does
    friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }
};

class FeedSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FeedSizes, AreCutOffPastOneMebibyte) {
    PaddedFeedServer server(GetParam().framing, GetParam().bodyBytes);
    EXPECT_EQ(runCheck(server.feed()), GetParam().pages);
    server.waitForEnd();
    if (GetParam().cut) {
        EXPECT_TRUE(server.hungUp);
        EXPECT_LT(server.sent, *GetParam().cut);
    }
}

constexpr qint64 kMiB = 1024 * 1024;
// Far more than the cap and everything the connection buffers between the two ends, so that
// the client must hang up for the server to stop short of it.
constexpr qint64 kFlood = 256 * kMiB;

// The limit applies to the body without its framing: the chunked 1 MiB case sends 149 bytes more
// and must still pass. Chunked and UntilClose announce no total size, so the client can only find
// the excess by counting. The 32 MiB bound leaves room for buffered data yet is an eighth of the
// flood.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FeedSizes,
    ::testing::Values(SizeCase{"OneMebibyteWithLength", Framing::ContentLength, kMiB, {kPage}, {}},
                      SizeCase{"OneMebibyteChunked", Framing::Chunked, kMiB, {kPage}, {}},
                      SizeCase{"OneMebibyteUntilClose", Framing::UntilClose, kMiB, {kPage}, {}},
                      SizeCase{"OneByteMoreWithLength", Framing::ContentLength, kMiB + 1, {}, {}},
                      SizeCase{"OneByteMoreChunked", Framing::Chunked, kMiB + 1, {}, {}},
                      SizeCase{"OneByteMoreUntilClose", Framing::UntilClose, kMiB + 1, {}, {}},
                      SizeCase{"FloodWithLength", Framing::ContentLength, kFlood, {}, 32 * kMiB},
                      SizeCase{"FloodChunked", Framing::Chunked, kFlood, {}, 32 * kMiB},
                      SizeCase{"FloodUntilClose", Framing::UntilClose, kFlood, {}, 32 * kMiB}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

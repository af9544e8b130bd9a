#include "menu/UpdateCheck.h"
#include "menu/AppInfo.h"

#include "launcher/Printers.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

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
                    if (!request.contains("\r\n\r\n") || response.isEmpty())
                        return;
                    socket->write(response);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl feed() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/updates/corvella.json").arg(server.serverPort()));
    }
    QByteArray request;

  private:
    QTcpServer server;
    QByteArray response;
};

QByteArray httpResponse(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The pages the check announced before it finished.
QStringList runCheck(const QUrl& feed, int timeoutMs = UpdateCheck::defaultTimeoutMs) {
    UpdateCheck check(feed, timeoutMs);
    QSignalSpy found(&check, &UpdateCheck::updateFound);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    check.start();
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
    friend void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }
};

class Feeds : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feeds, AnnounceOnlyANewerVersion) {
    FeedServer server(httpResponse(GetParam().status, GetParam().body));
    EXPECT_EQ(runCheck(server.feed()), GetParam().pages);
    EXPECT_TRUE(server.request.startsWith("GET /updates/corvella.json HTTP/1.1\r\n"))
        << server.request.toStdString();
}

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
    EXPECT_EQ(runCheck(server.feed(), 300), QStringList());
}

TEST(UpdateCheck, NoServerFindsNothing) {
    QUrl feed;
    {
        FeedServer closed{QByteArray()};
        feed = closed.feed();
    }
    EXPECT_EQ(runCheck(feed), QStringList());
}

} // namespace

// The floor's receiver: listens on a Unix socket and, for each URL message in the launcher's wire
// format, maps an empty frameless window of the panel's size at the URL's point; a hide message
// (kind 'H', no payload) unmaps it. Every message is answered with 0x06, as the program does.
//
// Usage: panel_floor_receiver <socket> <width> <height>
#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScreen>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// Takes whole messages off the front of `buffer`; false when one is malformed.
bool handle(QByteArray& buffer, QLocalSocket* peer, QWidget& window) {
    while (buffer.size() >= 5) {
        const auto* header = reinterpret_cast<const uchar*>(buffer.constData());
        const qsizetype length = qsizetype(header[1]) << 24 | qsizetype(header[2]) << 16 |
                                 qsizetype(header[3]) << 8 | qsizetype(header[4]);
        if (buffer.size() < 5 + length)
            return true;
        const char kind = buffer.at(0);
        const QByteArray payload = buffer.mid(5, length);
        buffer.remove(0, 5 + length);
        if (kind == 'U') {
            const QUrlQuery query(QUrl(QString::fromUtf8(payload)));
            const int x = query.queryItemValue(QStringLiteral("x")).toInt();
            const int y = query.queryItemValue(QStringLiteral("y")).toInt();
            const int screenHeight = window.screen()->geometry().height();
            window.move(std::max(0, x - window.width() / 2),
                        std::max(0, screenHeight - y - window.height()));
            window.show();
        } else if (kind == 'H') {
            window.hide();
        } else {
            return false;
        }
        peer->write("\x06", 1);
        peer->flush();
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;

    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setFixedSize(arguments.at(2).toInt(), arguments.at(3).toInt());

    QLocalServer server;
    QLocalServer::removeServer(arguments.at(1));
    if (!server.listen(arguments.at(1)))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* peer = server.nextPendingConnection()) {
            // Shared by both handlers, so whichever runs last frees it.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, buffer, &window] {
                *buffer += peer->readAll();
                if (!handle(*buffer, peer, window))
                    peer->disconnectFromServer();
            });
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    return app.exec();
}

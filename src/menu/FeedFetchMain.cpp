// corvella-feed URL TIMEOUT_MS MAX_BYTES: prints the feed's body to standard output and exits 0,
// or prints nothing and exits 1 when the body would pass MAX_BYTES or the arguments are wrong.
#include "menu/FeedFetch.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(dropMessage);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 1;
    bool timeoutOk = false;
    bool capOk = false;
    const int timeoutMs = args[2].toInt(&timeoutOk);
    const qint64 maxBytes = args[3].toLongLong(&capOk);
    const QUrl feed = QUrl::fromEncoded(args[1].toLatin1(), QUrl::StrictMode);
    if (!timeoutOk || !capOk || timeoutMs <= 0 || maxBytes <= 0 || !feed.isValid())
        return 1;
    FeedFetch fetch(feed, timeoutMs, maxBytes);
    QObject::connect(&fetch, &FeedFetch::done, &app, [](const QByteArray& body, bool tooLong) {
        if (!tooLong)
            std::fwrite(body.constData(), 1, static_cast<size_t>(body.size()), stdout);
        std::fflush(stdout);
        QCoreApplication::exit(tooLong ? 1 : 0);
    });
    fetch.start();
    return app.exec();
}

#include "menu/FeedFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

FeedFetch::FeedFetch(const QUrl& feedURL, int timeout, qint64 cap, QObject* parent)
    : QObject(parent), feed(feedURL), timeoutMs(timeout), maxBytes(cap) {}

void FeedFetch::start() {
    network = new QNetworkAccessManager(this);
    QNetworkRequest request(feed);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network->get(request);
    // The body is collected here, never past the cap; the reply itself buffers only a little
    // before it stops reading from the network.
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            cutOff(reply);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeArrived(reply); });
    // Neither the HTTP status nor a transport error is looked at: any body is tried.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // What came after the last readyRead, unless that takes the body past the cap.
        if (!tooLong && reply->bytesAvailable() <= maxBytes - body.size())
            body.append(reply->readAll());
        else
            tooLong = true;
        if (tooLong)
            body.clear();
        Q_EMIT done(body, tooLong);
    });
}

void FeedFetch::takeArrived(QNetworkReply* reply) {
    if (reply->bytesAvailable() > maxBytes - body.size())
        cutOff(reply);
    else
        body.append(reply->readAll());
}

void FeedFetch::cutOff(QNetworkReply* reply) {
    tooLong = true;
    // Ends the reply at once, with its finished signal.
    reply->abort();
}

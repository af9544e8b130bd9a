#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the update feed's body over HTTP(S), never past a cap. It runs in a short-lived helper
// program (corvella-feed), so that the network and TLS libraries are never loaded by the
// long-lived menu-bar program.
class FeedFetch : public QObject {
    Q_OBJECT

  public:
    FeedFetch(const QUrl& feed, int timeoutMs, qint64 maxBytes, QObject* parent = nullptr);

    // Sends the request and returns at once; done follows.
    void start();

  Q_SIGNALS:
    // The whole body, or nothing (empty) when it would have passed the cap.
    void done(const QByteArray& body, bool tooLong);

  private:
    // Moves what has arrived into the body, or cuts the reply off when it would pass the cap.
    void takeArrived(QNetworkReply* reply);
    void cutOff(QNetworkReply* reply);

    QUrl feed;
    int timeoutMs;
    qint64 maxBytes;
    QNetworkAccessManager* network = nullptr;
    QByteArray body;
    bool tooLong = false;
};

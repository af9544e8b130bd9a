#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QProcess;

// Asks the update feed once whether a newer version than this one exists. Every failure is
// silent: only a feed that names a newer version is answered, with updateFound. The request runs
// in the short-lived corvella-feed helper beside the running program, so the network and TLS
// libraries (several megabytes resident) never stay in this process.
class UpdateCheck : public QObject {
    Q_OBJECT

  public:
    static constexpr int defaultTimeoutMs = 10000;
    // The feed is a small JSON object; a longer answer is cut off unread and counts as no feed.
    static constexpr qint64 maxFeedBytes = 1024 * 1024;

    explicit UpdateCheck(QObject* parent = nullptr);
    // Another feed or time-out than the program's, for tests.
    UpdateCheck(const QUrl& feed, int timeoutMs, QObject* parent = nullptr);

    // Sends the request and returns at once; a second call does nothing.
    void start();

    // Whether `candidate` is a newer version text than `reference`: dotted components compared
    // as signed integers, empty components dropped, anything that is not a whole number
    // counting as 0.
    static bool isVersion(const QString& candidate, const QString& reference);

  Q_SIGNALS:
    // The page to open for the new version: the feed's "url" when it is an absolute http or
    // https address, else the program's page.
    void updateFound(const QUrl& page);
    // The check is over, whatever it found (after updateFound when there was an update).
    void finished();

  private:
    // Moves what the helper printed into the body, or ends the helper when it would pass the cap.
    void takeArrived();
    // Parses the body once the helper is over, however it ended; only the first call counts.
    void conclude(bool bodyComplete);

    QUrl feed;
    int timeoutMs;
    bool started = false;
    bool over = false;
    QProcess* helper = nullptr;
    QByteArray body;
    bool tooLong = false;
};

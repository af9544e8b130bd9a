#include "menu/UpdateCheck.h"

#include "menu/AppInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <optional>

namespace {

// A version component: an optional sign and ASCII digits that fit in 64 bits, else 0.
qint64 componentValue(QStringView text) {
    const qsizetype digits =
        text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (digits == text.size())
        return 0;
    for (qsizetype i = digits; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QList<qint64> components(const QString& version) {
    QList<qint64> values;
    for (QStringView part : QStringView(version).split(QLatin1Char('.'), Qt::SkipEmptyParts))
        values.append(componentValue(part));
    return values;
}

// The feed's "url" is only followed to a web page: a feed from the network must not make the
// program open local files or hand other schemes to other programs.
bool isWebPage(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// The page to open when the feed names a newer version than this program's.
std::optional<QUrl> newerVersionPage(const QByteArray& body) {
    if (body.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject feed = document.object();
    if (!std::all_of(feed.begin(), feed.end(), [](const QJsonValue& v) { return v.isString(); }))
        return std::nullopt;
    if (!feed.contains(QLatin1String("version")) ||
        !UpdateCheck::isVersion(feed.value(QLatin1String("version")).toString(),
                                AppInfo::version()))
        return std::nullopt;
    if (feed.contains(QLatin1String("url"))) {
        const QUrl url(feed.value(QLatin1String("url")).toString(), QUrl::StrictMode);
        if (isWebPage(url))
            return url;
    }
    return AppInfo::pageURL();
}

} // namespace

UpdateCheck::UpdateCheck(QObject* parent)
    : UpdateCheck(AppInfo::updateURL(), defaultTimeoutMs, parent) {}

UpdateCheck::UpdateCheck(const QUrl& feedURL, int timeout, QObject* parent)
    : QObject(parent), feed(feedURL), timeoutMs(timeout) {}

void UpdateCheck::start() {
    if (started)
        return;
    started = true;
    network = new QNetworkAccessManager(this);
    QNetworkRequest request(feed);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network->get(request);
    // The body is collected here, never past the cap; the reply itself buffers only a little
    // before it stops reading from the network.
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxFeedBytes)
            cutOff(reply);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeArrived(reply); });
    // Neither the HTTP status nor a transport error is looked at: any body is tried.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // What came after the last readyRead, unless that takes the body past the cap.
        if (!tooLong && reply->bytesAvailable() <= maxFeedBytes - body.size()) {
            body.append(reply->readAll());
            if (const std::optional<QUrl> page = newerVersionPage(body))
                Q_EMIT updateFound(*page);
        }
        body.clear();
        Q_EMIT finished();
    });
}

void UpdateCheck::takeArrived(QNetworkReply* reply) {
    if (reply->bytesAvailable() > maxFeedBytes - body.size())
        cutOff(reply);
    else
        body.append(reply->readAll());
}

void UpdateCheck::cutOff(QNetworkReply* reply) {
    tooLong = true;
    // Ends the reply at once, with its finished signal.
    reply->abort();
}

bool UpdateCheck::isVersion(const QString& candidate, const QString& reference) {
    const QList<qint64> a = components(candidate);
    const QList<qint64> b = components(reference);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

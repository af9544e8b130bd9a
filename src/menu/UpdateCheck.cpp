/*
 * Runs the helper process as a child and turns its printed answer into at most one updateFound,
 * followed by finished. start launches the helper and returns; takeArrived gathers its output in
 * body under the size cap, and conclude hands that text to newerVersionPage once the process is
 * over. A failed launch, a kill, a non-zero exit code or a malformed feed ends in finished alone.
 * An object serves one check, as neither started nor over is ever reset.
 */
#include "menu/UpdateCheck.h"

#include "menu/AppInfo.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// The helper sits beside the running program's executable.
QString helperProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvella-feed");
}

// The transfer time-out only bounds silences; a helper that is still there this long after is
// ended all the same.
int helperLimitMs(int timeoutMs) {
    // With the default of 10000 ms the helper is killed after 60000 ms, one minute.
    return timeoutMs * 6;
}

// A version component: an optional sign and ASCII digits that fit in 64 bits, else 0.
qint64 componentValue(QStringView text) {
    const qsizetype digits =
        text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (digits == text.size())
        return 0;
    // toLongLong would skip surrounding spaces, so this check is what makes " 5" count as 0, just
    // as "3b" does.
    for (qsizetype i = digits; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

// Dropping empty parts makes "1..2" the same as "1.2", while "1.2b.3" becomes 1, 0, 3.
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
    // One member that isn't a string rejects the whole feed, even if the member is not one used
    // here.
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
    // A missing, malformed or non-web "url" doesn't hide the update; the program's own page is
    // opened instead.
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
    helper = new QProcess(this);
    helper->setProcessChannelMode(QProcess::SeparateChannels);
    helper->setStandardInputFile(QProcess::nullDevice());
    helper->setStandardErrorFile(QProcess::nullDevice());
    connect(helper, &QProcess::readyReadStandardOutput, this, &UpdateCheck::takeArrived);
    // Output can still be waiting when the process ends, so it is taken before conclude parses and
    // clears the body. A killed helper reports CrashExit and so counts as incomplete.
    connect(helper, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        takeArrived();
        conclude(status == QProcess::NormalExit && exitCode == 0);
    });
    // QProcess emits no finished signal when the program can't be started, so that case is
    // concluded here; after a crash, finished does follow.
    connect(helper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            conclude(false);
    });
    // Goes with the helper.
    auto* limit = new QTimer(helper);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this] {
        if (helper->state() != QProcess::NotRunning)
            helper->kill();
    });
    limit->start(helperLimitMs(timeoutMs));
    helper->start(helperProgram(), {QString::fromLatin1(feed.toEncoded()),
                                    QString::number(timeoutMs), QString::number(maxFeedBytes)});
}

void UpdateCheck::takeArrived() {
    if (tooLong)
        return;
    const QByteArray arrived = helper->readAllStandardOutput();
    // Subtracting first compares with the room left: with 1,000,000 bytes held, 48,576 more still
    // fit and 48,577 end the helper. What arrived is then dropped, and tooLong makes conclude
    // ignore the body.
    if (arrived.size() > maxFeedBytes - body.size()) {
        tooLong = true;
        helper->kill();
        return;
    }
    body.append(arrived);
}

// Runs inside a signal of the helper, hence deleteLater rather than delete. A slot connected
// directly to updateFound must not delete this object, because body and helper are still used
// after it.
void UpdateCheck::conclude(bool bodyComplete) {
    if (over)
        return;
    over = true;
    if (bodyComplete && !tooLong) {
        if (const std::optional<QUrl> page = newerVersionPage(body))
            Q_EMIT updateFound(*page);
    }
    body.clear();
    helper->deleteLater();
    Q_EMIT finished();
}

// The shorter version is padded with zeros and the first difference decides: "1.10" is newer than
// "1.9", while "1.2" and "1.2.0" are equal and give false.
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

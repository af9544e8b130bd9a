#include "LauncherUrl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString truncated(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Clamped first: converting an out-of-range double to an integer is undefined.
    constexpr double limit = static_cast<double>(std::numeric_limits<int>::max());
    return QString::number(static_cast<qint64>(std::trunc(std::clamp(value, -limit, limit))));
}

QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

namespace LauncherUrl {

QueryItems pointerItems(QPointF point) {
    return {{QStringLiteral("x"), truncated(point.x())},
            {QStringLiteral("y"), truncated(point.y())}};
}

QUrl make(const QString& host, const QueryItems& items) {
    QUrl url;
    url.setScheme(QStringLiteral("corvella"));
    url.setHost(host);
    // Joined by hand: QUrlQuery drops the "=" of an empty value, and an item without "=" reads
    // as absent rather than as the empty text.
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += encoded(name) + QLatin1Char('=') + encoded(value);
    }
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

} // namespace LauncherUrl

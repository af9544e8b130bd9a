#include "shell/LauncherUrl.h"

#include <QUrl>

namespace {

QString decoded(QStringView text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

std::optional<LauncherUrl> LauncherUrl::parse(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    LauncherUrl url;
    url.scheme = text.left(colon);
    QStringView rest = QStringView(text).mid(colon + 1);
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest = rest.left(hash);
    QStringView query;
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        QStringView authority = rest.mid(2);
        if (const qsizetype slash = authority.indexOf(QLatin1Char('/')); slash >= 0)
            authority = authority.left(slash);
        url.host = decoded(authority);
    }
    if (query.count(QLatin1Char('&')) >= maxItems)
        return std::nullopt;
    for (QStringView item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        url.items.append({decoded(item.left(equals)), decoded(item.mid(equals + 1))});
    }
    return url;
}

std::optional<QString> LauncherUrl::first(const QString& name) const {
    for (const auto& [key, value] : items) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

QStringList LauncherUrl::all(const QString& name) const {
    QStringList values;
    for (const auto& [key, value] : items) {
        if (key == name)
            values.append(value);
    }
    return values;
}

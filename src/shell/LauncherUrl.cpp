/*
 * Takes a launcher URL apart by hand into scheme, host and query items, then offers typed reads of
 * the items. parse() judges the shape alone; point() and paths() judge values when asked, so one
 * bad value does not lose the rest of the URL. Text is split before it is percent-decoded, so an
 * encoded "&" or "=" stays inside its value.
 */
#include "shell/LauncherUrl.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QString decoded(QStringView text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// A number, and only a number, as the whole value. Qt reads "nan" and "inf" as numbers, but no
// point lies there.
std::optional<double> coordinate(const std::optional<QString>& value) {
    if (!value || value->isEmpty() || value->front().isSpace() || value->back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double number = value->toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// C0, DEL and C1.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool isPath(const QString& value) {
    return value.startsWith(QLatin1Char('/')) && !hasControlCharacter(value);
}

} // namespace

std::optional<LauncherUrl> LauncherUrl::parse(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    LauncherUrl url;
    url.scheme = text.left(colon);
    QStringView rest = QStringView(text).mid(colon + 1);
    // The fragment goes first, because a "?" after the "#" belongs to it and starts no query.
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
    // Counted before splitting: n ampersands make n + 1 items, so with a limit of 4, three pass
    // and four are refused.
    if (query.count(QLatin1Char('&')) >= maxItems)
        return std::nullopt;
    for (QStringView item : query.split(QLatin1Char('&'))) {
        // Splits at the first "=", so "a=b=c" gives the value "b=c". An item without one is
        // skipped, though it counted towards the limit.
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

std::optional<Point> LauncherUrl::point() const {
    const auto x = coordinate(first(QStringLiteral("x")));
    const auto y = coordinate(first(QStringLiteral("y")));
    // One usable coordinate is not enough: both must be there, or the caller gets no point.
    if (!x || !y)
        return std::nullopt;
    return Point{*x, *y};
}

// Keeps the order of the URL and any repeats, dropping relative paths and those with control
// characters.
QStringList LauncherUrl::paths() const {
    QStringList kept = all(QStringLiteral("path"));
    kept.removeIf([](const QString& value) { return !isPath(value); });
    return kept;
}

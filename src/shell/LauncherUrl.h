#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A launcher URL ("corvella://show?x=…&y=…&group=…") split as the sender wrote it: the scheme and
// the host exactly (not lower-cased), and the query items, percent-decoded, in their order.
struct LauncherUrl {
    QString scheme;
    QString host;
    // Items written without "=" are left out: they count as absent.
    QList<std::pair<QString, QString>> items;

    // More query items than a 64 KiB hand-over message can carry (about 8 000 "path=/x"), so only
    // a command line reaches it; each path costs the router a file-system look-up.
    static constexpr qsizetype maxItems = 10'000;

    // Nothing when the text has no scheme, or more than maxItems query items.
    static std::optional<LauncherUrl> parse(const QString& text);

    // The value of the first item with that name.
    std::optional<QString> first(const QString& name) const;
    QStringList all(const QString& name) const;
};

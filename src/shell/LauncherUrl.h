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

    // Nothing when the text has no scheme.
    static std::optional<LauncherUrl> parse(const QString& text);

    // The value of the first item with that name.
    std::optional<QString> first(const QString& name) const;
    QStringList all(const QString& name) const;
};

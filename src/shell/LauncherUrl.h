#pragma once

#include "platform/Geometry.h"

#include <QList>
#include <QString>
#include <QStringList>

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

    // The first "x" and "y" as a point, when each is a finite number written as the whole value;
    // nothing otherwise ("nan", "inf", "12px", absent), and the caller uses the pointer.
    std::optional<Point> point() const;

    // The applications among the "path" items, in order, duplicates kept: aliases resolved, the
    // result standardised. A "path" is an absolute path by definition (the launcher and the drop
    // loader send nothing else), so a relative one, or one holding a control character, is
    // dropped like one that is not an app.
    QStringList appPaths() const;
};

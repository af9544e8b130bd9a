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

    // The values of the "path" items that are paths by the URL's definition, in order: absolute
    // and free of control characters (C0, DEL, C1). The launcher and the drop loader send
    // nothing else, so a relative value, or one holding a line break, is dropped like a file
    // that is not an app, never taken from the program's current folder.
    QStringList paths() const;
};

/*
 * Keeps one drawn icon per group id and judges whether it is still current. begin has to run
 * before icon, because it sets the size, ratio and scheme that icon draws with and empties the
 * stamps it compares.
 */
#include "menu/GroupIcons.h"

#include "launchers/IconRenderer.h"

#include <QPixmap>
#include <QSet>
#include <QtMath>

#include <algorithm>

void GroupIcons::begin(const QList<AppGroup>& groups, int px, qreal ratio) {
    seen.clear();
    const Appearance::Scheme scheme = Appearance::shared().scheme();
    if (px != drawnPx || ratio != drawnRatio || scheme != drawnScheme) {
        icons.clear();
        drawnPx = px;
        drawnRatio = ratio;
        drawnScheme = scheme;
        return;
    }
    QSet<QString> current;
    current.reserve(groups.size());
    for (const AppGroup& group : groups)
        current.insert(group.id);
    icons.removeIf([&](const auto& entry) { return !current.contains(entry.key()); });
}

// What an app's icon is read from: the app's own file (a desktop entry, or the bundle's folder)
// and a bundle's Info.plist and Resources folder, which an icon replaced or renamed changes.
const QList<FileStamp>& GroupIcons::stampsOf(const QString& app) {
    auto found = seen.find(app);
    if (found == seen.end())
        found = seen.insert(app, {FileStamp::of(app),
                                  FileStamp::of(app + QStringLiteral("/Contents/Info.plist")),
                                  FileStamp::of(app + QStringLiteral("/Contents/Resources"))});
    // The reference points into the hash and holds only until the next insertion, so icon copies
    // the stamps out at once.
    return *found;
}

QIcon GroupIcons::icon(const AppGroup& group) {
    QList<FileStamp> stamps;
    for (const QString& app :
         group.apps.first(std::min(group.apps.size(), IconRenderer::shownApps)))
        stamps += stampsOf(app);
    const auto kept = icons.constFind(group.id);
    // The whole app list is compared, so a change beyond the shown apps redraws too. A kept icon
    // has the same cacheKey, which lets StatusMenu::showIcon skip setting it again.
    if (kept != icons.constEnd() && kept->apps == group.apps && kept->stamps == stamps)
        return kept->icon;
    // Rounded up to whole pixels: 18 points at ratio 1.25 make 22.5, drawn at 23.
    QPixmap pixmap = QPixmap::fromImage(
        IconRenderer::groupIcon(group.apps, qCeil(drawnPx * drawnRatio), drawnScheme));
    pixmap.setDevicePixelRatio(drawnRatio);
    const QIcon drawn(pixmap);
    icons.insert(group.id, Drawn{group.apps, std::move(stamps), drawn});
    return drawn;
}

void GroupIcons::clear() {
    icons.clear();
}

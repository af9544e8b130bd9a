#include "menu/GroupIcons.h"

#include "launchers/IconRenderer.h"

#include <QPixmap>
#include <QtMath>

#include <algorithm>

namespace {

// What an app's icon is read from: the app's own file (a desktop entry, or the bundle's folder)
// and a bundle's Info.plist and Resources folder, which an icon replaced or renamed changes.
void appendStamps(const QString& app, QList<FileStamp>& stamps) {
    stamps.append(FileStamp::of(app));
    stamps.append(FileStamp::of(app + QStringLiteral("/Contents/Info.plist")));
    stamps.append(FileStamp::of(app + QStringLiteral("/Contents/Resources")));
}

} // namespace

void GroupIcons::update(const QList<AppGroup>& groups, int px, qreal ratio) {
    if (px != drawnPx || ratio != drawnRatio) {
        icons.clear();
        drawnPx = px;
        drawnRatio = ratio;
    }
    // Apps shared between groups are looked at once.
    QHash<QString, QList<FileStamp>> seen;
    QHash<QString, Drawn> kept;
    kept.reserve(groups.size());
    for (const AppGroup& group : groups) {
        QList<FileStamp> stamps;
        const QStringList shown =
            group.apps.first(std::min(group.apps.size(), IconRenderer::shownApps));
        for (const QString& app : shown) {
            auto found = seen.find(app);
            if (found == seen.end()) {
                QList<FileStamp> own;
                appendStamps(app, own);
                found = seen.insert(app, own);
            }
            stamps += *found;
        }
        auto previous = icons.find(group.id);
        if (previous != icons.end() && previous->apps == group.apps && previous->stamps == stamps) {
            kept.insert(group.id, std::move(*previous));
            continue;
        }
        const int devicePx = qCeil(px * ratio);
        QPixmap pixmap = QPixmap::fromImage(IconRenderer::groupIcon(group.apps, devicePx));
        pixmap.setDevicePixelRatio(ratio);
        kept.insert(group.id, Drawn{group.apps, std::move(stamps), QIcon(pixmap)});
    }
    icons = std::move(kept);
}

QIcon GroupIcons::icon(const QString& groupID) const {
    const auto found = icons.constFind(groupID);
    return found == icons.constEnd() ? QIcon() : found->icon;
}

void GroupIcons::clear() {
    icons.clear();
}

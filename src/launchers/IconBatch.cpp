/*
 * Draws and compresses icon files on a thread pool. Adding an icon builds one drawing closure per
 * size, and queue() turns each into a pool task whose future take() later waits on. The image maps
 * have no lock, so they are filled on the calling thread, before the tasks that need their images
 * start.
 */
#include "launchers/IconBatch.h"

#include "platform/FileIcons.h"

#include <memory>

qsizetype IconBatch::add(const IconRenderer::ImageMaker& make) {
    Drawings drawings;
    for (size_t i = 0; i < kSizes; ++i)
        drawings[i] = [make, px = IconRenderer::sizes[i]] { return make(px); };
    return queue(drawings);
}

qsizetype IconBatch::addGroup(const QStringList& apps) {
    // Only the icons are cut down; the full count still decides their size and reaches groupIcon.
    const QStringList shownApps = apps.first(std::min(apps.size(), IconRenderer::shownApps));
    Drawings drawings;
    for (size_t i = 0; i < kSizes; ++i) {
        const int px = IconRenderer::sizes[i];
        const int iconPx = IconRenderer::appIconPixels(apps.size(), px);
        QList<QImage> shown;
        for (const QString& app : shownApps)
            shown.append(appIcon(app, iconPx));
        drawings[i] = [count = apps.size(), shown, tile = tile(px)] {
            return IconRenderer::groupIcon(count, shown, tile);
        };
    }
    return queue(drawings);
}

// Blocks until each size is done. get() empties its future, so a number cannot be taken twice, and
// rethrows whatever the drawing threw.
QList<QByteArray> IconBatch::take(qsizetype icon) {
    QList<QByteArray> elements;
    for (std::future<QByteArray>& element : files[static_cast<size_t>(icon)])
        elements.append(element.get());
    return elements;
}

qsizetype IconBatch::queue(const Drawings& drawings) {
    auto& elements = files.emplace_back();
    // The largest first: it takes longest, and the caller waits for whole files in turn.
    for (size_t i = kSizes; i-- > 0;) {
        // A packaged_task can only be moved; sharing it makes the pool's lambda copyable and keeps
        // the task alive until it has run.
        auto task = std::make_shared<std::packaged_task<QByteArray()>>(
            [draw = drawings[i], px = IconRenderer::sizes[i]] {
                return IconRenderer::icnsElement(draw(), px);
            });
        elements[i] = task->get_future();
        pool.start([task] { (*task)(); });
    }
    return static_cast<qsizetype>(files.size()) - 1;
}

QImage IconBatch::appIcon(const QString& path, int px) {
    auto found = appIcons.find({path, px});
    if (found == appIcons.end())
        found =
            appIcons.emplace(std::pair(path, px), FileIcons::bestRepresentation(path, px)).first;
    return found->second;
}

QImage IconBatch::tile(int px) {
    auto found = tiles.find(px);
    if (found == tiles.end())
        found = tiles.emplace(px, IconRenderer::groupTile(px)).first;
    return found->second;
}

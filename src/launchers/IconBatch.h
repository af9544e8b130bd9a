#pragma once

#include "launchers/IconRenderer.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <functional>
#include <future>
#include <map>
#include <utility>
#include <vector>

// The icon files of many launchers, drawn and compressed on all cores while the caller writes the
// bundles one after another. Within a batch each app's icon is read once and the frosted tile
// drawn once per size; nothing outlives the batch, so nothing can go stale. Icons are read on the
// thread that adds them, which should be the GUI thread: elsewhere the icon services give only the
// generic icon. Destroying the batch waits for the work still queued or running.
class IconBatch {
  public:
    IconBatch() = default;
    IconBatch(const IconBatch&) = delete;
    IconBatch& operator=(const IconBatch&) = delete;

    // Queue an icon file and return the number that takes it. `make` must be safe on any thread.
    qsizetype add(const IconRenderer::ImageMaker& make);
    qsizetype addGroup(const QStringList& apps);

    // The elements of that number's ICNS file once they are done, one per size in the order of
    // IconRenderer::sizes, for IconRenderer::icnsFile. Once per number.
    QList<QByteArray> take(qsizetype icon);

  private:
    static constexpr size_t kSizes = IconRenderer::sizes.size();
    using Drawings = std::array<std::function<QImage()>, kSizes>;

    qsizetype queue(const Drawings& drawings);
    QImage appIcon(const QString& path, int px);
    QImage tile(int px);

    std::map<std::pair<QString, int>, QImage> appIcons;
    std::map<int, QImage> tiles;
    std::vector<std::array<std::future<QByteArray>, kSizes>> files;
    // Last, so that it is destroyed (waiting for its work) first.
    QThreadPool pool;
};

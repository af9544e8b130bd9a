/*
 * Filters a drop's URLs down to local files, then checks them in parallel on the global thread
 * pool. The tasks share one Loading object, kept alive by shared pointers, and whichever finishes
 * last queues the callback to the application's thread.
 */
#include "views/AppURLLoader.h"

#include "platform/Apps.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace AppURLLoader {

QList<QUrl> fileURLs(const QMimeData& data) {
    QList<QUrl> files;
    if (!data.hasUrls())
        return files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            files.append(url);
    return files;
}

namespace {

struct Loading {
    QMutex lock;
    QStringList paths;
    std::atomic<qsizetype> remaining = 0;
    QPointer<QObject> receiver;
    std::function<void(const QStringList&)> then;
};

std::optional<QString> appPath(const QUrl& url) {
    if (const std::optional<App> app = Apps::recognise(url.toLocalFile()))
        return app->path;
    return std::nullopt;
}

void finish(const std::shared_ptr<Loading>& loading) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [loading] {
            // No lock is needed: this is queued once the count is zero, after the tasks have added
            // their paths. The receiver is tested here, right before the call, because it may have
            // gone while the files were checked.
            if (loading->receiver && !loading->paths.isEmpty())
                loading->then(loading->paths);
        },
        Qt::QueuedConnection);
}

} // namespace

void loadAppURLs(const QList<QUrl>& urls, QObject* receiver,
                 std::function<void(const QStringList& paths)> then) {
    if (urls.isEmpty())
        return;
    auto loading = std::make_shared<Loading>();
    // Set to the full count before the first task starts; counting up along the way could reach
    // zero early and run the callback twice.
    loading->remaining = urls.size();
    loading->receiver = receiver;
    loading->then = std::move(then);
    for (const QUrl& url : urls) {
        QThreadPool::globalInstance()->start([loading, url] {
            if (const std::optional<QString> path = appPath(url)) {
                const QMutexLocker locker(&loading->lock);
                loading->paths.append(*path);
            }
            if (--loading->remaining == 0)
                finish(loading);
        });
    }
}

} // namespace AppURLLoader

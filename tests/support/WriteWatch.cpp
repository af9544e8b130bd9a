/*
 * Watches a file's folder and counts the events that carry the file's name, since a rename onto
 * the file would leave a watch on the file itself with the old inode.
 */
#include "support/WriteWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

WriteWatch::WriteWatch(const QString& filePath) : name(QFileInfo(filePath).fileName()) {
    const QString folder = QFileInfo(filePath).absolutePath();
    QDir().mkpath(folder);
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE);
}

WriteWatch::~WriteWatch() {
    if (fd >= 0)
        ::close(fd);
}

int WriteWatch::takeCount() {
    int count = 0;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        // The descriptor does not block, so an empty queue returns -1 and ends the loop.
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            if (event->len > 0 && QFile::decodeName(event->name) == name)
                ++count;
            // Records vary in length: len counts the padded name after the header.
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    return count;
}

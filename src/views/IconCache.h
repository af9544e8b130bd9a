#pragma once

#include "platform/FileStamp.h"

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <chrono>

// App icons ready to draw, by path and size in device pixels: each is read and scaled once and
// served again while its files (FileIcons::sourceFiles) keep their times. The least recently used
// go first once the pixmaps pass the bound, and any not drawn for `maxAge` go at the next read, so
// a long session of panels keeps a few megabytes at most.
class IconCache {
  public:
    static constexpr qint64 defaultBound = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultAge = std::chrono::minutes(10);
    // What a closed panel keeps: about one group's icons, for the group shown again at once.
    static constexpr qint64 restingBound = 256 * 1024;

    explicit IconCache(qint64 boundBytes = defaultBound,
                       std::chrono::milliseconds maxAge = defaultAge);

    // The icon as FileIcons::bestRepresentation reads it for `readPixels`, smoothly scaled to
    // `pixels` square and marked for `ratio`.
    QPixmap pixmap(const QString& path, int readPixels, int pixels, qreal ratio);

    qint64 bytes() const { return used; }
    qsizetype count() const { return entries.size(); }
    qint64 bound() const { return limit; }
    void clear();
    // Drops the least recently used until the pixmaps fit `bytes`; the bound for later reads is
    // unchanged.
    void shrinkTo(qint64 bytes);

  private:
    struct Entry {
        // The app's own file and, for a bundle, the files its icon is read from, as they were
        // when it was read.
        QList<FileStamp> stamps;
        QPixmap pixmap;
        quint64 lastUse = 0;
        std::chrono::steady_clock::time_point usedAt;
    };
    static QList<FileStamp> stampsOf(const QStringList& files);
    static bool unchanged(const QList<FileStamp>& stamps);
    static qint64 sizeOf(const QPixmap& pixmap);
    void trim();
    void dropOldestBeyond(qint64 bytes);

    qint64 limit;
    std::chrono::milliseconds age;
    qint64 used = 0;
    quint64 uses = 0;
    QHash<QString, Entry> entries;
};

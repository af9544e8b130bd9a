/*
 * Keeps scaled file icons in memory, so showing one again costs only a check of its source files'
 * stamps. A lookup returns the stored pixmap while those stamps still match; otherwise it reads,
 * scales and stores the icon, then trims by age and size. Adding or removing an entry must change
 * the running byte total by that pixmap's size, or the limit drifts.
 */
#include "views/IconCache.h"

#include "platform/FileIcons.h"

#include <algorithm>

namespace {

// The separators keep neighbouring numbers apart: 12 then 8 would otherwise match 1 then 28.
QString keyOf(const QString& path, int readPixels, int pixels, qreal ratio) {
    return QStringLiteral("%1\n%2\n%3\n%4").arg(path).arg(readPixels).arg(pixels).arg(ratio);
}

} // namespace

IconCache::IconCache(qint64 boundBytes, std::chrono::milliseconds maxAge)
    : limit(boundBytes), age(maxAge) {}

QList<FileStamp> IconCache::stampsOf(const QStringList& files) {
    QList<FileStamp> stamps;
    stamps.reserve(files.size());
    for (const QString& file : files)
        stamps.append(FileStamp::of(file));
    return stamps;
}

bool IconCache::unchanged(const QList<FileStamp>& stamps) {
    return std::all_of(stamps.begin(), stamps.end(),
                       [](const FileStamp& stamp) { return FileStamp::of(stamp.path) == stamp; });
}

// Widened to 64 bits before multiplying. At depth 32, 64 by 64 pixels count as 64 * 64 * 4 = 16384
// bytes.
qint64 IconCache::sizeOf(const QPixmap& pixmap) {
    return qint64(pixmap.width()) * pixmap.height() * std::max(1, pixmap.depth() / 8);
}

QPixmap IconCache::pixmap(const QString& path, int readPixels, int pixels, qreal ratio) {
    const QString key = keyOf(path, readPixels, pixels, ratio);
    const auto found = entries.find(key);
    if (found != entries.end()) {
        if (unchanged(found->stamps)) {
            found->lastUse = ++uses;
            found->usedAt = std::chrono::steady_clock::now();
            return found->pixmap;
        }
        used -= sizeOf(found->pixmap);
        entries.erase(found);
    }
    // Stamped before reading, so a change while it is read shows at the next lookup.
    QList<FileStamp> stamps = stampsOf(FileIcons::sourceFiles(path));
    QPixmap made = QPixmap::fromImage(
        FileIcons::bestRepresentation(path, readPixels)
            .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    made.setDevicePixelRatio(ratio);
    used += sizeOf(made);
    entries.insert(key, Entry{std::move(stamps), made, ++uses, std::chrono::steady_clock::now()});
    trim();
    return made;
}

void IconCache::trim() {
    // Runs only after an insert, so expired entries can linger until the next miss.
    const auto stale = std::chrono::steady_clock::now() - age;
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (entry->usedAt < stale) {
            used -= sizeOf(entry->pixmap);
            entry = entries.erase(entry);
        } else {
            ++entry;
        }
    }
    dropOldestBeyond(limit);
}

void IconCache::dropOldestBeyond(qint64 bytes) {
    // One entry stays even if it alone exceeds the bound; after an insert that is the new one,
    // having the highest use count.
    while (used > bytes && entries.size() > 1) {
        const auto oldest =
            std::min_element(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        used -= sizeOf(oldest->pixmap);
        entries.erase(oldest);
    }
}

void IconCache::shrinkTo(qint64 bytes) {
    // The configured limit stays as it was, so later lookups may grow the cache again.
    dropOldestBeyond(bytes);
}

void IconCache::clear() {
    entries.clear();
    used = 0;
}

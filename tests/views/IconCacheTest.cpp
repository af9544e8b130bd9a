// The panel's icon cache over real bundles in a temporary home: a changed icon file is read
// afresh, an unchanged one is not, and the pixmaps stay within the bound.
#include "views/IconCache.h"

#include "views/ViewFixtures.h"

#include <QDateTime>
#include <QFile>

namespace {

constexpr int kRead = 112;
constexpr int kPixels = 56;

QColor middle(const QPixmap& pixmap) {
    return pixelAt(pixmap.toImage(), pixmap.width() / 2, pixmap.height() / 2);
}

// Rewrites the bundle's icon in place (the same file) with a later modification time.
void repaint(const QString& bundle, const QColor& color) {
    const QString icon = bundle + QStringLiteral("/Contents/Resources/AppIcon.icns");
    const QDateTime before = QFileInfo(icon).lastModified();
    writeAll(icon, IcnsFile::encode({solidImage(256, color)}));
    QFile file(icon);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(before.addSecs(5), QFileDevice::FileModificationTime));
}

TEST(IconCache, ReadsAgainOnlyWhenTheIconFileChanges) {
    const QString folder = viewsHome().file(QStringLiteral("Cached"));
    const QString bundle = makeSolidIconBundle(folder, QStringLiteral("Paint"), Qt::red);
    IconCache cache;
    const QPixmap first = cache.pixmap(bundle, kRead, kPixels, 1.0);
    EXPECT_EQ(middle(first), QColor(Qt::red));
    EXPECT_EQ(first.size(), QSize(kPixels, kPixels));
    // Unchanged: the same pixmap, not a new read.
    EXPECT_EQ(cache.pixmap(bundle, kRead, kPixels, 1.0).cacheKey(), first.cacheKey());

    repaint(bundle, Qt::blue);
    const QPixmap second = cache.pixmap(bundle, kRead, kPixels, 1.0);
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    EXPECT_EQ(middle(second), QColor(Qt::blue));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), kPixels * kPixels * 4);
}

TEST(IconCache, StaysWithinItsBoundDroppingTheLeastRecentlyUsed) {
    const QString folder = viewsHome().file(QStringLiteral("Bounded"));
    const qint64 one = kPixels * kPixels * 4;
    IconCache cache(3 * one);
    QStringList bundles;
    for (int index = 0; index < 5; ++index)
        bundles.append(
            makeSolidIconBundle(folder, QStringLiteral("App %1").arg(index), sampleColor(index)));
    const qint64 firstKey = cache.pixmap(bundles[0], kRead, kPixels, 1.0).cacheKey();
    for (const QString& bundle : bundles.mid(1, 2))
        cache.pixmap(bundle, kRead, kPixels, 1.0);
    // The first is used again, so the second is the oldest when the bound is passed.
    EXPECT_EQ(cache.pixmap(bundles[0], kRead, kPixels, 1.0).cacheKey(), firstKey);
    for (const QString& bundle : bundles.mid(3)) {
        cache.pixmap(bundle, kRead, kPixels, 1.0);
        EXPECT_LE(cache.bytes(), cache.bound());
    }
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 3 * one);
    EXPECT_EQ(cache.pixmap(bundles[0], kRead, kPixels, 1.0).cacheKey(), firstKey);
    EXPECT_EQ(middle(cache.pixmap(bundles[4], kRead, kPixels, 1.0)), sampleColor(4));

    // A closed panel keeps only the most recently drawn, and reads go on under the full bound.
    const qint64 lastKey = cache.pixmap(bundles[4], kRead, kPixels, 1.0).cacheKey();
    cache.shrinkTo(one);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), one);
    EXPECT_EQ(cache.pixmap(bundles[4], kRead, kPixels, 1.0).cacheKey(), lastKey);
    cache.pixmap(bundles[1], kRead, kPixels, 1.0);
    cache.pixmap(bundles[2], kRead, kPixels, 1.0);
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bound(), 3 * one);
}

} // namespace

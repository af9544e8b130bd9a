#include "icns/IcnsFile.h"

#include "launchers/IconFixtures.h"
#include "support/TempHome.h"

#include <QtEndian>

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

const QString realworld = QStringLiteral(CORVELLA_TEST_DATA "/realworld/");

QList<int> widths(const QList<QImage>& images) {
    QList<int> result;
    for (const QImage& image : images)
        result.append(image.width());
    return result;
}

QList<QByteArray> types(const QList<IcnsFile::Element>& elements) {
    QList<QByteArray> result;
    for (const IcnsFile::Element& element : elements)
        result.append(element.type);
    return result;
}

const QList<int> allSizes{16, 32, 64, 128, 256, 512, 1024};

QColor colourFor(int px) {
    return QColor::fromRgba(QColor::fromHsv((px * 7) % 360, 200, 220).rgba());
}

} // namespace

TEST(IcnsFile, WritesOnePngElementPerImageInTheGivenOrder) {
    TempHome home;
    QList<QImage> images;
    for (int px : allSizes)
        images.append(solidImage(px, colourFor(px)));
    const QByteArray file = IcnsFile::encode(images);

    ASSERT_TRUE(file.startsWith("icns"));
    EXPECT_EQ(qFromBigEndian<quint32>(file.constData() + 4), static_cast<quint32>(file.size()));
    const auto elements = IcnsFile::readElements(file);
    ASSERT_TRUE(elements);
    EXPECT_EQ(types(*elements),
              (QList<QByteArray>{"icp4", "icp5", "icp6", "ic07", "ic08", "ic09", "ic10"}));
    for (const IcnsFile::Element& element : *elements)
        EXPECT_TRUE(element.data.startsWith("\x89PNG\r\n\x1a\n")) << element.type.constData();

    writeAll(home.file(QStringLiteral("seven.icns")), file);
    const auto decoded = IcnsFile::decodeImages(readAll(home.file(QStringLiteral("seven.icns"))));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(widths(*decoded), allSizes);
    for (qsizetype i = 0; i < decoded->size(); ++i) {
        EXPECT_EQ(decoded->at(i).height(), allSizes[i]);
        EXPECT_EQ(pixelAt(decoded->at(i), allSizes[i] / 2, allSizes[i] / 2),
                  colourFor(allSizes[i]));
    }
    EXPECT_EQ(IcnsFile::imageCount(readAll(home.file(QStringLiteral("seven.icns")))), 7);
}

struct RefusedImage {
    const char* name;
    QImage image;
};

class IcnsEncodeRefuses : public testing::TestWithParam<RefusedImage> {};

// Without a type for the image there is no correct element to write.
TEST_P(IcnsEncodeRefuses, ImagesWithoutAnElementType) {
    EXPECT_TRUE(IcnsFile::encode({solidImage(16, Qt::red), GetParam().image}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IcnsEncodeRefuses,
                         testing::Values(RefusedImage{"NullImage", QImage()},
                                         RefusedImage{"NotSquare",
                                                      QImage(32, 16, QImage::Format_ARGB32)},
                                         RefusedImage{"SizeWithoutType", solidImage(48, Qt::blue)}),
                         CaseName());

struct RealworldIcns {
    const char* name;
    const char* file;
    QList<int> decodedWidths; // in file order
    int imageCount;
};

class IcnsRealworld : public testing::TestWithParam<RealworldIcns> {};

// Real Mac icons mix PNG elements in any order with legacy RLE images, masks, a table of contents
// and JPEG 2000 payloads; only the PNG images decode, the rest is skipped.
TEST_P(IcnsRealworld, DecodesThePngElementsAndCountsTheImages) {
    const QString path = realworld + QLatin1String(GetParam().file);
    const auto images = IcnsFile::decodeImages(readAll(path));
    ASSERT_TRUE(images);
    EXPECT_EQ(widths(*images), GetParam().decodedWidths);
    for (const QImage& image : *images)
        EXPECT_EQ(image.height(), image.width());
    EXPECT_EQ(IcnsFile::imageCount(readAll(path)), GetParam().imageCount);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IcnsRealworld,
    testing::Values(
        // Four legacy elements first, then eight PNG elements, sizes out of order.
        RealworldIcns{"AppIcon1", "app-icon-1.icns", {128, 256, 512, 1024, 32, 64, 256, 512}, 10},
        // 512 before 128.
        RealworldIcns{"AppIcon2", "app-icon-2.icns", {512, 128}, 4},
        // "TOC " first, it32 with its 4-byte prefix, one PNG.
        RealworldIcns{"AppIcon3", "app-icon-3.icns", {512}, 4},
        // All the large elements hold JPEG 2000.
        RealworldIcns{"Jpeg2000", "icns-jpeg2000-1.icns", {}, 10}),
    CaseName());

struct NotIcns {
    const char* name;
    std::function<std::optional<QByteArray>()> bytes; // nothing: no file at all
};

class IcnsNotIcns : public testing::TestWithParam<NotIcns> {};

TEST_P(IcnsNotIcns, GivesNothingAndCountsNoImages) {
    TempHome home;
    const QString path = home.file(QStringLiteral("icon.icns"));
    if (const auto bytes = GetParam().bytes())
        writeAll(path, *bytes);
    EXPECT_FALSE(IcnsFile::decodeImages(readAll(path)));
    EXPECT_EQ(IcnsFile::imageCount(readAll(path)), 0);
    EXPECT_TRUE(IcnsFile::bestImage(readAll(path), 64).isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcnsNotIcns,
    testing::Values(
        NotIcns{"Missing", [] { return std::optional<QByteArray>(); }},
        NotIcns{"Empty", [] { return std::optional(QByteArray()); }},
        NotIcns{"MagicOnly", [] { return std::optional(QByteArray("icns")); }},
        NotIcns{
            "PropertyList",
            [] { return std::optional(readAll(realworld + QStringLiteral("app-info-3.plist"))); }},
        NotIcns{"BarePng",
                [] { return std::optional(IcnsFile::pngData(solidImage(16, Qt::red))); }}),
    CaseName());

// app-icon-2.icns: header 8, is32 at 8, s8mk at 669, il32 at 933, l8mk at 3085, ic09 (512, 27446
// bytes) at 4117, ic07 (128, 5569 bytes) at 31563, end at 37132.
struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
    QList<int> decodedWidths;
};

class IcnsDamaged : public testing::TestWithParam<Damage> {};

TEST_P(IcnsDamaged, KeepsWhatIsIntactAndNeverCrashes) {
    TempHome home;
    QByteArray bytes = readAll(realworld + QStringLiteral("app-icon-2.icns"));
    ASSERT_EQ(bytes.size(), 37132);
    GetParam().apply(bytes);
    const QString path = home.file(QStringLiteral("damaged.icns"));
    writeAll(path, bytes);

    const auto images = IcnsFile::decodeImages(readAll(path));
    ASSERT_TRUE(images);
    EXPECT_EQ(widths(*images), GetParam().decodedWidths);
    const QList<int>& intact = GetParam().decodedWidths;
    EXPECT_EQ(IcnsFile::bestImage(readAll(path), 1024).width(),
              intact.isEmpty() ? 0 : *std::max_element(intact.begin(), intact.end()));
}

namespace {
void setLength(QByteArray& bytes, qsizetype at, quint32 length) {
    qToBigEndian(length, bytes.data() + at);
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, IcnsDamaged,
    testing::Values(
        Damage{"CutInLastElement", [](QByteArray& b) { b.truncate(35000); }, {512}},
        Damage{"CutInFirstPng", [](QByteArray& b) { b.truncate(20000); }, {}},
        Damage{"CutInsideAHeader", [](QByteArray& b) { b.truncate(4117 + 5); }, {}},
        Damage{"ZeroElementLength", [](QByteArray& b) { setLength(b, 8 + 4, 0); }, {}},
        Damage{
            "ElementLongerThanFile", [](QByteArray& b) { setLength(b, 4117 + 4, 0xFFFFFFF0); }, {}},
        Damage{"HeaderEndsBeforeLastElement", [](QByteArray& b) { setLength(b, 4, 31563); }, {512}},
        Damage{"HeaderClaimsMore", [](QByteArray& b) { setLength(b, 4, 0xFFFFFFFF); }, {512, 128}},
        Damage{"GarbageInsideFirstPng",
               [](QByteArray& b) {
                   for (qsizetype i = 4117 + 8 + 200; i < 4117 + 8 + 2200; ++i)
                       b[i] = static_cast<char>(i * 31);
               },
               {128}}),
    CaseName());

struct BestCase {
    const char* name;
    int px;
    QColor expected;
};

class IcnsBestImage : public testing::TestWithParam<BestCase> {};

// 16 red, 128 green, a damaged 256, 512 blue.
TEST_P(IcnsBestImage, TakesTheSmallestAtLeastAsLargeElseTheLargest) {
    TempHome home;
    QByteArray brokenPng = IcnsFile::pngData(solidImage(256, Qt::yellow));
    brokenPng.truncate(60); // a valid header that still names 256 × 256
    const QByteArray file =
        IcnsFile::assemble({{"ic09", IcnsFile::pngData(solidImage(512, Qt::blue))},
                            {"icp4", IcnsFile::pngData(solidImage(16, Qt::red))},
                            {"ic08", brokenPng},
                            {"ic07", IcnsFile::pngData(solidImage(128, Qt::green))}});
    const QString path = home.file(QStringLiteral("sizes.icns"));
    writeAll(path, file);

    const QImage image = IcnsFile::bestImage(readAll(path), GetParam().px);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixelAt(image, 0, 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IcnsBestImage,
                         testing::Values(BestCase{"Tiny", 8, Qt::red},
                                         BestCase{"Exact16", 16, Qt::red},
                                         BestCase{"Between", 100, Qt::green},
                                         BestCase{"SkipsTheDamagedOne", 200, Qt::blue},
                                         BestCase{"Larger", 2000, Qt::blue}),
                         CaseName());

namespace {

// A PNG that is only a signature and a header naming a width × height RGBA image; libpng checks
// the header's CRC, so it is a valid one.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    QByteArray chunk("IHDR");
    char field[4];
    qToBigEndian(width, field);
    chunk.append(field, 4);
    qToBigEndian(height, field);
    chunk.append(field, 4);
    chunk.append("\x08\x06\x00\x00\x00", 5);
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : chunk) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), field);
    png.append(field, 4);
    png.append(chunk);
    qToBigEndian(~crc, field);
    png.append(field, 4);
    return png;
}

QByteArray filledPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return IcnsFile::pngData(image);
}

} // namespace

struct Oversized {
    const char* name;
    std::function<QByteArray()> png;
};

class IcnsOversized : public testing::TestWithParam<Oversized> {};

// An element declaring an image beyond 1024 × 1024 is never decoded: the 128-pixel image beside it
// is what every reader gives.
TEST_P(IcnsOversized, IsSkippedUndecoded) {
    const QByteArray file = IcnsFile::assemble(
        {{"ic10", GetParam().png()}, {"ic07", IcnsFile::pngData(solidImage(128, Qt::green))}});
    const auto images = IcnsFile::decodeImages(file);
    ASSERT_TRUE(images);
    EXPECT_EQ(widths(*images), QList<int>({128}));
    const QImage best = IcnsFile::bestImage(file, 2000);
    EXPECT_EQ(best.width(), 128);
    EXPECT_EQ(pixelAt(best, 0, 0), QColor(Qt::green));
    EXPECT_EQ(IcnsFile::imageCount(file), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcnsOversized,
    testing::Values(Oversized{"OnePixelTooWide", [] { return filledPng(1025, 16); }},
                    Oversized{"OnePixelTooTall", [] { return filledPng(16, 1025); }},
                    Oversized{"HeaderOfFortyGigabytes",
                              [] { return pngHeaderOnly(100000, 100000); }},
                    Oversized{"NarrowButTallHeader", [] { return pngHeaderOnly(64, 0x7FFFFFFF); }}),
    CaseName());

// The largest image ICNS has a type for is still decoded.
TEST(IcnsFile, DecodesAnImageOfTheLargestSide) {
    const QByteArray file =
        IcnsFile::assemble({{"ic10", IcnsFile::pngData(solidImage(1024, Qt::blue))}});
    const QImage best = IcnsFile::bestImage(file, 16);
    EXPECT_EQ(best.size(), QSize(1024, 1024));
    EXPECT_EQ(pixelAt(best, 1023, 1023), QColor(Qt::blue));
}

// An element whose length runs past the end of the file ends the reading; what came before is
// kept whole, and the declared length is never allocated.
TEST(IcnsFile, ElementLongerThanTheFileEndsTheElements) {
    QByteArray file = IcnsFile::assemble({{"ic07", QByteArray(100, 'a')},
                                          {"ic08", QByteArray(50, 'b')},
                                          {"ic09", QByteArray(10, 'c')}});
    qToBigEndian(quint32(0xFFFFFFF0u), file.data() + 8 + 108 + 4);
    const auto elements = IcnsFile::readElements(file);
    ASSERT_TRUE(elements);
    ASSERT_EQ(types(*elements), QList<QByteArray>({"ic07"}));
    EXPECT_EQ(elements->front().data, QByteArray(100, 'a'));
    EXPECT_EQ(IcnsFile::imageCount(file), 1);
}

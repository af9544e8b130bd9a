#include "icns/IcnsFile.h"

#include "launchers/IconFixtures.h"
#include "support/TempHome.h"

#include <QPoint>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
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

namespace {

const QString icnsData = QStringLiteral(CORVELLA_TEST_DATA "/icns/");

// Runs a tool to its end; fails the test when it does not succeed.
void runTool(const QString& program, const QStringList& arguments,
             const QString& folder = QString()) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(-1);
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
}

// How far two images are apart: the mean difference of their premultiplied channels, 0 to 255.
// Transparent pixels count as equal whatever colour they were given.
double meanDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            total += std::abs(qAlpha(p[column]) - qAlpha(q[column])) +
                     std::abs(qRed(p[column]) - qRed(q[column])) +
                     std::abs(qGreen(p[column]) - qGreen(q[column])) +
                     std::abs(qBlue(p[column]) - qBlue(q[column]));
        }
    }
    return total / (4.0 * x.width() * x.height());
}

QByteArray elementData(const QByteArray& file, const QByteArray& type) {
    const auto elements = IcnsFile::readElements(file);
    EXPECT_TRUE(elements);
    for (const IcnsFile::Element& element : elements.value_or(QList<IcnsFile::Element>()))
        if (element.type == type)
            return element.data;
    ADD_FAILURE() << "no element " << type.constData();
    return {};
}

QImage pngImage(const QByteArray& png) {
    return QImage::fromData(png, "png");
}

} // namespace

namespace {

// A JPEG 2000 file (".jp2") or codestream (".j2k") made by OpenJPEG's encoder, losslessly, from
// an input file whose extension names its format; raw input takes OpenJPEG's "-F" layout.
QByteArray jpeg2000(const QString& input, const QByteArray& bytes, const QString& output,
                    QStringList options = {}) {
    TempHome home;
    const QString in = home.file(input);
    const QString out = home.file(output);
    writeAll(in, bytes);
    runTool(QStringLiteral("opj_compress"),
            QStringList{QStringLiteral("-i"), in, QStringLiteral("-o"), out, QStringLiteral("-n"),
                        QStringLiteral("2")} +
                options);
    return readAll(out);
}

// Where the codestream starts in a JP2 file.
qsizetype codestreamAt(const QByteArray& jp2) {
    return jp2.indexOf(QByteArray("\xff\x4f\xff\x51", 4));
}

QByteArray pngOf(QImage::Format format, int width, int height, const QColor& colour) {
    QImage image(width, height, format);
    image.fill(colour);
    return IcnsFile::pngData(image);
}

// An RGBA JP2 file whose channel definition box has the given type (0 colour, 1 alpha, 2
// premultiplied alpha) and association for one of its four entries.
QByteArray rgbaWithChannel(const QColor& colour, int entry, quint16 type, quint16 association) {
    QByteArray jp2 =
        jpeg2000(QStringLiteral("in.png"), pngOf(QImage::Format_ARGB32, 32, 32, colour),
                 QStringLiteral("out.jp2"));
    // After the box type: the entry count, then Cn, Typ and Asoc of each entry.
    const qsizetype at = jp2.indexOf("cdef") + 6 + entry * 6;
    EXPECT_EQ(qFromBigEndian<quint16>(jp2.constData() + at), entry);
    qToBigEndian(type, jp2.data() + at + 2);
    qToBigEndian(association, jp2.data() + at + 4);
    return jp2;
}

// OpenJPEG's raw input: one component after another, a byte per sample.
QByteArray rawPlanes(int count, std::initializer_list<int> values) {
    QByteArray raw;
    for (const int value : values)
        raw.append(QByteArray(count, static_cast<char>(value)));
    return raw;
}

// A red 16 × 16 PNG: what is drawn when the JPEG 2000 element is not.
const QColor fallbackRed(255, 0, 0);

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

// Real Mac icons mix PNG elements in any order with legacy packed images, masks, a table of
// contents and JPEG 2000 payloads; every image decodes, masks and the table are skipped.
TEST_P(IcnsRealworld, DecodesEveryImageAndCountsThem) {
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
        // Four legacy elements (two masks) first, then eight PNG elements, sizes out of order.
        RealworldIcns{
            "AppIcon1", "app-icon-1.icns", {16, 32, 128, 256, 512, 1024, 32, 64, 256, 512}, 10},
        // is32, il32, then PNG 512 before 128.
        RealworldIcns{"AppIcon2", "app-icon-2.icns", {16, 32, 512, 128}, 4},
        // "TOC " first, it32 with its 4-byte prefix, one PNG.
        RealworldIcns{"AppIcon3", "app-icon-3.icns", {16, 32, 128, 512}, 4},
        // All the large elements hold JPEG 2000: ic08, ic10, ic13, ic09, ic12, ic07, il32, ic11,
        // is32, ic14.
        RealworldIcns{"Jpeg2000",
                      "icns-jpeg2000-1.icns",
                      {256, 1024, 256, 512, 64, 128, 32, 32, 16, 512},
                      10}),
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
        Damage{"CutInLastElement", [](QByteArray& b) { b.truncate(35000); }, {16, 32, 512}},
        Damage{"CutInFirstPng", [](QByteArray& b) { b.truncate(20000); }, {16, 32}},
        Damage{"CutInsideAHeader", [](QByteArray& b) { b.truncate(4117 + 5); }, {16, 32}},
        Damage{"ZeroElementLength", [](QByteArray& b) { setLength(b, 8 + 4, 0); }, {}},
        Damage{"ElementLongerThanFile",
               [](QByteArray& b) { setLength(b, 4117 + 4, 0xFFFFFFF0); },
               {16, 32}},
        Damage{"HeaderEndsBeforeLastElement",
               [](QByteArray& b) { setLength(b, 4, 31563); },
               {16, 32, 512}},
        Damage{"HeaderClaimsMore",
               [](QByteArray& b) { setLength(b, 4, 0xFFFFFFFF); },
               {16, 32, 512, 128}},
        Damage{"GarbageInsideFirstPng",
               [](QByteArray& b) {
                   for (qsizetype i = 4117 + 8 + 200; i < 4117 + 8 + 2200; ++i)
                       b[i] = static_cast<char>(i * 31);
               },
               {16, 32, 128}}),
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

// A JPEG 2000 codestream that is only its start and a SIZ marker naming a width × height RGB
// image in one tile.
QByteArray codestreamHeaderOnly(quint32 width, quint32 height) {
    QByteArray codestream("\xff\x4f\xff\x51\x00\x2f\x00\x00", 8); // Lsiz 47, Rsiz 0
    char field[4];
    for (const quint32 value : {width, height, 0u, 0u, width, height, 0u, 0u}) {
        qToBigEndian(value, field);
        codestream.append(field, 4);
    }
    codestream.append("\x00\x03", 2);
    for (int component = 0; component < 3; ++component)
        codestream.append("\x07\x01\x01", 3); // 8 bits unsigned, no subsampling
    return codestream;
}

QByteArray filledPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return IcnsFile::pngData(image);
}

} // namespace

struct Oversized {
    const char* name;
    std::function<QByteArray()> element;
};

class IcnsOversized : public testing::TestWithParam<Oversized> {};

// An element declaring an image beyond 1024 × 1024 is never decoded: the 128-pixel image beside it
// is what every reader gives.
TEST_P(IcnsOversized, IsSkippedUndecoded) {
    const QByteArray file = IcnsFile::assemble(
        {{"ic10", GetParam().element()}, {"ic07", IcnsFile::pngData(solidImage(128, Qt::green))}});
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
                    Oversized{"NarrowButTallHeader", [] { return pngHeaderOnly(64, 0x7FFFFFFF); }},
                    Oversized{"Jpeg2000OnePixelTooWide",
                              [] {
                                  return jpeg2000(QStringLiteral("in.png"), filledPng(1025, 16),
                                                  QStringLiteral("out.j2k"));
                              }},
                    Oversized{"Jpeg2000OnePixelTooTall",
                              [] {
                                  return jpeg2000(QStringLiteral("in.png"), filledPng(16, 1025),
                                                  QStringLiteral("out.jp2"));
                              }},
                    Oversized{"Jpeg2000HeaderOfFortyGigabytes",
                              [] { return codestreamHeaderOnly(100000, 100000); }}),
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

struct RealJpeg2000 {
    const char* name;
    const char* type;
    int side;
};

class IcnsRealJpeg2000 : public testing::TestWithParam<RealJpeg2000> {};

// Each JPEG 2000 element of a real icon decodes to what OpenJPEG's own tool makes of it.
TEST_P(IcnsRealJpeg2000, DecodesAsOpenJpegsToolDoes) {
    TempHome home;
    const QByteArray element =
        elementData(readAll(realworld + QStringLiteral("icns-jpeg2000-1.icns")), GetParam().type);
    ASSERT_TRUE(element.startsWith(QByteArray("\0\0\0\x0cjP  ", 8)));
    const QString jp2 = home.file(QStringLiteral("element.jp2"));
    const QString png = home.file(QStringLiteral("element.png"));
    writeAll(jp2, element);
    runTool(QStringLiteral("opj_decompress"),
            {QStringLiteral("-i"), jp2, QStringLiteral("-o"), png});
    const QImage reference(png);
    ASSERT_EQ(reference.size(), QSize(GetParam().side, GetParam().side));

    const QImage decoded =
        IcnsFile::bestImage(IcnsFile::assemble({{GetParam().type, element}}), 16);
    ASSERT_EQ(decoded.size(), QSize(GetParam().side, GetParam().side));
    EXPECT_LT(meanDifference(decoded, reference), 0.5);
    // The artwork is drawn, not an empty square: the centre is opaque and not black.
    const QColor centre = pixelAt(decoded, GetParam().side / 2, GetParam().side / 2);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_GT(centre.red() + centre.green() + centre.blue(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, IcnsRealJpeg2000,
    testing::Values(RealJpeg2000{"Ic07", "ic07", 128}, RealJpeg2000{"Ic08", "ic08", 256},
                    RealJpeg2000{"Ic09", "ic09", 512}, RealJpeg2000{"Ic10", "ic10", 1024},
                    RealJpeg2000{"Ic11", "ic11", 32}, RealJpeg2000{"Ic12", "ic12", 64},
                    RealJpeg2000{"Ic13", "ic13", 256}, RealJpeg2000{"Ic14", "ic14", 512}),
    CaseName());

// The icon a Mac draws from the file at each size: the JPEG 2000 images and the legacy ones
// between them.
TEST(IcnsFile, DrawsTheRealJpeg2000IconAtEverySize) {
    const QByteArray file = readAll(realworld + QStringLiteral("icns-jpeg2000-1.icns"));
    const QList<std::pair<int, int>> chosen{{16, 16},     {24, 32},    {32, 32},   {48, 64},
                                            {64, 64},     {100, 128},  {200, 256}, {300, 512},
                                            {1024, 1024}, {2048, 1024}};
    for (const auto& [px, side] : chosen)
        EXPECT_EQ(IcnsFile::bestImage(file, px).size(), QSize(side, side)) << px;
}

struct RealLegacy {
    const char* name;
    const char* file;
    const char* type;
    const char* mask;
    int side;
};

class IcnsRealLegacy : public testing::TestWithParam<RealLegacy> {};

// The legacy elements of real icons decode as libicns's icns2png decodes them.
TEST_P(IcnsRealLegacy, DecodesAsIcns2pngDoes) {
    TempHome home;
    const QByteArray file = readAll(realworld + QLatin1String(GetParam().file));
    // Only this element and its mask, so nothing else can be chosen.
    const QByteArray alone =
        IcnsFile::assemble({{GetParam().type, elementData(file, GetParam().type)},
                            {GetParam().mask, elementData(file, GetParam().mask)}});
    const QString copy = home.file(QStringLiteral("icon.icns"));
    writeAll(copy, alone);
    // It writes beside itself, whatever folder the icon is in.
    runTool(QStringLiteral("icns2png"), {QStringLiteral("-x"), QStringLiteral("icon.icns")},
            home.path());
    const QImage reference(home.file(QStringLiteral("icon_%1x%1x32.png").arg(GetParam().side)));
    ASSERT_EQ(reference.size(), QSize(GetParam().side, GetParam().side));

    const QImage decoded = IcnsFile::bestImage(alone, GetParam().side);
    ASSERT_EQ(decoded.size(), QSize(GetParam().side, GetParam().side));
    EXPECT_LT(meanDifference(decoded, reference), 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, IcnsRealLegacy,
    testing::Values(RealLegacy{"AutoupdateIs32", "app-icon-2.icns", "is32", "s8mk", 16},
                    RealLegacy{"AutoupdateIl32", "app-icon-2.icns", "il32", "l8mk", 32},
                    RealLegacy{"MacVimIs32", "app-icon-3.icns", "is32", "s8mk", 16},
                    RealLegacy{"MacVimIl32", "app-icon-3.icns", "il32", "l8mk", 32},
                    RealLegacy{"MacVimIt32", "app-icon-3.icns", "it32", "t8mk", 128},
                    RealLegacy{"Jpeg2000FileIl32", "icns-jpeg2000-1.icns", "il32", "l8mk", 32}),
    CaseName());

// An icon holding nothing but it32 and t8mk (png2icns made it from the 128-pixel PNG of
// app-icon-2.icns) draws as that PNG does.
TEST(IcnsFile, DrawsAnIconOfLegacyElementsOnlyAsItsPng) {
    const QByteArray file = readAll(icnsData + QStringLiteral("legacy-it32.icns"));
    const auto elements = IcnsFile::readElements(file);
    ASSERT_TRUE(elements);
    ASSERT_EQ(types(*elements), (QList<QByteArray>{"it32", "t8mk"}));
    const QImage png =
        pngImage(elementData(readAll(realworld + QStringLiteral("app-icon-2.icns")), "ic07"));
    ASSERT_EQ(png.size(), QSize(128, 128));

    for (const int px : {16, 128, 512}) {
        const QImage decoded = IcnsFile::bestImage(file, px);
        ASSERT_EQ(decoded.size(), QSize(128, 128)) << px;
        EXPECT_LT(meanDifference(decoded, png), 0.5) << px;
    }
    const auto all = IcnsFile::decodeImages(file);
    ASSERT_TRUE(all);
    EXPECT_EQ(widths(*all), QList<int>({128}));
}

namespace {

// One channel of the legacy packing: runs of a repeated byte (up to 130 each, at least 3), and
// literal bytes for what is left.
QByteArray packedRun(int count, quint8 value) {
    QByteArray packed;
    while (count >= 3) {
        const int run = std::min(count, 130);
        packed.append(static_cast<char>(0x80 + run - 3)).append(static_cast<char>(value));
        count -= run;
    }
    if (count > 0)
        packed.append(static_cast<char>(count - 1))
            .append(QByteArray(count, static_cast<char>(value)));
    return packed;
}

// Bytes as literals, 128 at most after each control byte.
QByteArray packedLiterals(const QByteArray& bytes) {
    QByteArray packed;
    for (qsizetype at = 0; at < bytes.size(); at += 128) {
        const QByteArray chunk = bytes.mid(at, 128);
        packed.append(static_cast<char>(chunk.size() - 1)).append(chunk);
    }
    return packed;
}

// A side × side image in one colour, packed channel after channel.
QByteArray packedSolid(int side, const QColor& colour) {
    const int count = side * side;
    return packedRun(count, colour.red()) + packedRun(count, colour.green()) +
           packedRun(count, colour.blue());
}

QByteArray maskOf(int side, int alpha) {
    return QByteArray(side * side, static_cast<char>(alpha));
}

const QByteArray it32Prefix("\0\0\0\0", 4);

// 16 × 16: red rises with x, green with y, blue is 200.
QByteArray gradientChannel(bool alongX) {
    QByteArray bytes;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            bytes.append(static_cast<char>((alongX ? x : y) * 16));
    return bytes;
}

} // namespace

struct LegacyCase {
    const char* name;
    QList<IcnsFile::Element> elements;
    int side;
    QPoint at;
    QColor expected;
};

class IcnsLegacy : public testing::TestWithParam<LegacyCase> {};

TEST_P(IcnsLegacy, DecodesTheElementWithItsMask) {
    const QByteArray file = IcnsFile::assemble(GetParam().elements);
    const QImage image = IcnsFile::bestImage(file, 1024);
    ASSERT_EQ(image.size(), QSize(GetParam().side, GetParam().side));
    EXPECT_EQ(image.pixelColor(GetParam().at), GetParam().expected);
    const auto all = IcnsFile::decodeImages(file);
    ASSERT_TRUE(all);
    EXPECT_EQ(widths(*all), QList<int>({GetParam().side}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcnsLegacy,
    testing::Values(
        LegacyCase{"Is32WithMask",
                   {{"is32", packedSolid(16, QColor(10, 20, 30))}, {"s8mk", maskOf(16, 128)}},
                   16, {7, 7}, QColor(10, 20, 30, 128)},
        LegacyCase{"MaskBeforeTheImage",
                   {{"l8mk", maskOf(32, 0)}, {"il32", packedSolid(32, QColor(10, 20, 30))}},
                   32, {31, 0}, QColor(10, 20, 30, 0)},
        LegacyCase{"Il32WithoutMaskIsOpaque",
                   {{"il32", packedSolid(32, QColor(200, 100, 0))}}, 32, {0, 31},
                   QColor(200, 100, 0)},
        LegacyCase{"Ih32",
                   {{"ih32", packedSolid(48, QColor(1, 2, 3))}, {"h8mk", maskOf(48, 255)}}, 48,
                   {47, 47}, QColor(1, 2, 3)},
        LegacyCase{"It32AfterItsFourZeroBytes",
                   {{"it32", it32Prefix + packedSolid(128, QColor(0, 90, 180))},
                    {"t8mk", maskOf(128, 64)}},
                   128, {127, 64}, QColor(0, 90, 180, 64)},
        // Literal runs, one row of 16 after another: the pixel shows which byte went where.
        LegacyCase{"LiteralsInPixelOrder",
                   {{"is32", packedLiterals(gradientChannel(true)) +
                                 packedLiterals(gradientChannel(false)) + packedRun(256, 200)}},
                   16, {5, 9}, QColor(80, 144, 200)},
        LegacyCase{"UncompressedRgbPerPixel",
                   {{"is32",
                     [] {
                         QByteArray raw;
                         for (int i = 0; i < 256; ++i)
                             raw.append(static_cast<char>(i)).append('\x40').append('\x80');
                         return raw;
                     }()}},
                   16, {3, 2}, QColor(35, 0x40, 0x80)},
        LegacyCase{"ArgbWithItsOwnAlpha",
                   {{"ic04", "ARGB" + packedRun(256, 51) + packedSolid(16, QColor(9, 8, 7))}}, 16,
                   {15, 15}, QColor(9, 8, 7, 51)},
        LegacyCase{"ArgbAt32",
                   {{"ic05", "ARGB" + packedRun(1024, 255) + packedSolid(32, QColor(9, 8, 7))}},
                   32, {0, 0}, QColor(9, 8, 7)},
        LegacyCase{"ArgbAt18",
                   {{"icsb", "ARGB" + packedRun(324, 255) + packedSolid(18, QColor(4, 5, 6))}},
                   18, {17, 0}, QColor(4, 5, 6)}),
    CaseName());

namespace {

QByteArray cut(QByteArray bytes, qsizetype keep) {
    bytes.truncate(keep);
    return bytes;
}

// A green 16 × 16 legacy image with its mask: what is drawn when the damaged element is not.
const QList<IcnsFile::Element> intactSmall{{"is32", packedSolid(16, QColor(0, 160, 80))},
                                           {"s8mk", maskOf(16, 255)}};

} // namespace

struct DamagedLegacy {
    const char* name;
    QList<IcnsFile::Element> damaged;
};

class IcnsDamagedLegacy : public testing::TestWithParam<DamagedLegacy> {};

// A damaged legacy element is not drawn; the intact image beside it is.
TEST_P(IcnsDamagedLegacy, GivesTheNextBestImage) {
    const QByteArray file = IcnsFile::assemble(GetParam().damaged + intactSmall);
    const QImage image = IcnsFile::bestImage(file, 128);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(pixelAt(image, 8, 8), QColor(0, 160, 80));
    const auto all = IcnsFile::decodeImages(file);
    ASSERT_TRUE(all);
    EXPECT_EQ(widths(*all), QList<int>({16}));
    // Alone, it gives nothing at all.
    EXPECT_TRUE(IcnsFile::bestImage(IcnsFile::assemble(GetParam().damaged), 128).isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcnsDamagedLegacy,
    testing::Values(
        DamagedLegacy{"Empty", {{"il32", {}}}},
        DamagedLegacy{"CutInTheFirstChannel", {{"il32", cut(packedSolid(32, Qt::red), 3)}}},
        DamagedLegacy{
            "CutInTheLastChannel",
            {{"il32", cut(packedSolid(32, Qt::red), packedSolid(32, Qt::red).size() - 1)}}},
        DamagedLegacy{
            "LiteralsCutShort",
            {{"il32", packedRun(1024, 1) + packedRun(1024, 2) + "\x7f" + QByteArray(50, 'x')}}},
        DamagedLegacy{"RepeatWithoutItsByte",
                      {{"il32", packedRun(1024, 1) + packedRun(1024, 2) + "\xff"}}},
        // 1023 bytes, then a run of 3 that would end one past the channel.
        DamagedLegacy{
            "RunPassesTheChannelEnd",
            {{"il32", packedRun(1023, 1) + "\x80\x01" + packedRun(1024, 2) + packedRun(1024, 3)}}},
        DamagedLegacy{"LiteralsPassTheChannelEnd",
                      {{"il32", packedRun(1022, 1) + "\x02\x01\x01\x01" + packedRun(1024, 2) +
                                    packedRun(1024, 3)}}},
        DamagedLegacy{"MaskShort",
                      {{"il32", packedSolid(32, Qt::red)}, {"l8mk", maskOf(32, 255).left(1023)}}},
        DamagedLegacy{"It32WithoutItsZeroBytes", {{"it32", packedSolid(128, Qt::red)}}},
        DamagedLegacy{"ArgbWithoutItsName",
                      {{"ic05", packedRun(1024, 255) + packedSolid(32, Qt::red)}}},
        DamagedLegacy{
            "ArgbMissingItsBlue",
            {{"ic05", "ARGB" + packedRun(1024, 255) + packedRun(1024, 1) + packedRun(1024, 2)}}}),
    CaseName());

struct Jpeg2000Layout {
    const char* name;
    std::function<QByteArray()> element;
    std::optional<QColor> expected; // nothing: not drawn
};

class IcnsJpeg2000Layouts : public testing::TestWithParam<Jpeg2000Layout> {};

// Components of every count, precision and sign convert to 8-bit ARGB; layouts that would need a
// colour conversion we do not make are not drawn, and the next best image is.
TEST_P(IcnsJpeg2000Layouts, ConvertOrGiveTheNextBestImage) {
    const QByteArray element = GetParam().element();
    ASSERT_FALSE(element.isEmpty());
    const QByteArray file = IcnsFile::assemble(
        {{"ic07", element}, {"icp4", IcnsFile::pngData(solidImage(16, fallbackRed))}});
    const QImage image = IcnsFile::bestImage(file, 32);
    if (GetParam().expected) {
        ASSERT_EQ(image.size(), QSize(32, 32));
        // 8-bit channels, alpha divided out.
        const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(QColor::fromRgba(straight.pixel(31, 31)), *GetParam().expected);
        EXPECT_EQ(QColor::fromRgba(straight.pixel(0, 0)), *GetParam().expected);
    } else {
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_EQ(pixelAt(image, 0, 0), fallbackRed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcnsJpeg2000Layouts,
    testing::Values(
        Jpeg2000Layout{"RgbaFile",
                       [] {
                           return jpeg2000(
                               QStringLiteral("in.png"),
                               pngOf(QImage::Format_ARGB32, 32, 32, QColor(200, 40, 90, 128)),
                               QStringLiteral("out.jp2"));
                       },
                       QColor(200, 40, 90, 128)},
        Jpeg2000Layout{"RgbCodestream",
                       [] {
                           return jpeg2000(
                               QStringLiteral("in.png"),
                               pngOf(QImage::Format_RGB32, 32, 32, QColor(10, 120, 250)),
                               QStringLiteral("out.j2k"));
                       },
                       QColor(10, 120, 250)},
        Jpeg2000Layout{"Grey",
                       [] {
                           return jpeg2000(
                               QStringLiteral("in.png"),
                               pngOf(QImage::Format_Grayscale8, 32, 32, QColor(77, 77, 77)),
                               QStringLiteral("out.jp2"));
                       },
                       QColor(77, 77, 77)},
        // Two components without a channel definition: grey, then alpha.
        Jpeg2000Layout{"GreyAndAlpha",
                       [] {
                           return jpeg2000(QStringLiteral("in.raw"), rawPlanes(1024, {90, 51}),
                                           QStringLiteral("out.jp2"),
                                           {QStringLiteral("-F"), QStringLiteral("32,32,2,8,u")});
                       },
                       QColor(90, 90, 90, 51)},
        Jpeg2000Layout{"SixteenBitsPerComponent",
                       [] {
                           const QByteArray jp2 =
                               jpeg2000(QStringLiteral("in.png"),
                                        pngOf(QImage::Format_RGBX64, 32, 32, QColor(3, 128, 254)),
                                        QStringLiteral("out.jp2"));
                           // The first component's Ssiz: 16 bits, unsigned.
                           EXPECT_EQ(jp2.at(codestreamAt(jp2) + 42), '\x0f');
                           return jp2;
                       },
                       QColor(3, 128, 254)},
        // The same samples, with alpha already multiplied in.
        Jpeg2000Layout{"PremultipliedAlpha",
                       [] { return rgbaWithChannel(QColor(100, 40, 20, 128), 3, 2, 0); },
                       QColor::fromRgba(qUnpremultiply(qRgba(100, 40, 20, 128)))},
        Jpeg2000Layout{"TwoAlphaChannels",
                       [] { return rgbaWithChannel(QColor(100, 40, 20, 128), 2, 1, 0); },
                       std::nullopt},
        // 10 of 15 is two thirds of 255.
        Jpeg2000Layout{"FourBitsPerComponent",
                       [] {
                           return jpeg2000(QStringLiteral("in.raw"), rawPlanes(1024, {10, 15, 0}),
                                           QStringLiteral("out.j2k"),
                                           {QStringLiteral("-F"), QStringLiteral("32,32,3,4,u")});
                       },
                       QColor(170, 255, 0)},
        // Signed samples run from -128 to 127.
        Jpeg2000Layout{"SignedSamples",
                       [] {
                           return jpeg2000(QStringLiteral("in.raw"), rawPlanes(1024, {-56, 0, 127}),
                                           QStringLiteral("out.j2k"),
                                           {QStringLiteral("-F"), QStringLiteral("32,32,3,8,s")});
                       },
                       QColor(72, 128, 255)},
        Jpeg2000Layout{"SubsampledComponents",
                       [] {
                           return jpeg2000(
                               QStringLiteral("in.raw"),
                               rawPlanes(1024, {5}) + rawPlanes(256, {6, 7}),
                               QStringLiteral("out.j2k"),
                               {QStringLiteral("-F"), QStringLiteral("32,32,3,8,u@1x1:2x2:2x2")});
                       },
                       std::nullopt}),
    CaseName());

namespace {

// The 128-pixel JPEG 2000 element of a real icon, a JP2 file of 10649 bytes.
QByteArray realJp2() {
    return elementData(readAll(realworld + QStringLiteral("icns-jpeg2000-1.icns")), "ic07");
}

// Sets a 32-bit field of the codestream's SIZ marker: 8 width, 12 height, 24 and 28 the tile
// size; the component count is the 16-bit field at 40.
QByteArray withSizeField(qsizetype field, quint32 value) {
    QByteArray jp2 = realJp2();
    qToBigEndian(value, jp2.data() + codestreamAt(jp2) + field);
    return jp2;
}

} // namespace

struct DamagedJpeg2000 {
    const char* name;
    std::function<QByteArray()> element;
};

class IcnsDamagedJpeg2000 : public testing::TestWithParam<DamagedJpeg2000> {};

// A JPEG 2000 element that is cut short, damaged or lies about its size is not drawn: the real
// il32 image beside it is, and alone it gives nothing.
TEST_P(IcnsDamagedJpeg2000, GivesTheNextBestImage) {
    const QByteArray real = readAll(realworld + QStringLiteral("icns-jpeg2000-1.icns"));
    const QList<IcnsFile::Element> legacy{{"il32", elementData(real, "il32")},
                                          {"l8mk", elementData(real, "l8mk")}};
    const QByteArray element = GetParam().element();
    const QByteArray file =
        IcnsFile::assemble(QList<IcnsFile::Element>{{"ic07", element}} + legacy);

    EXPECT_EQ(IcnsFile::bestImage(file, 128).size(), QSize(32, 32));
    EXPECT_EQ(IcnsFile::bestImage(file, 128), IcnsFile::bestImage(IcnsFile::assemble(legacy), 32));
    const auto all = IcnsFile::decodeImages(file);
    ASSERT_TRUE(all);
    EXPECT_EQ(widths(*all), QList<int>({32}));
    EXPECT_TRUE(IcnsFile::bestImage(IcnsFile::assemble({{"ic07", element}}), 128).isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcnsDamagedJpeg2000,
    testing::Values(
        DamagedJpeg2000{"CutInTheTileData", [] { return cut(realJp2(), 6000); }},
        DamagedJpeg2000{"CutJustBeforeTheEnd", [] { return cut(realJp2(), realJp2().size() - 2); }},
        DamagedJpeg2000{"CutInTheHeaderBoxes", [] { return cut(realJp2(), 50); }},
        DamagedJpeg2000{"CutAfterTheMainHeader",
                        [] { return cut(realJp2(), codestreamAt(realJp2()) + 160); }},
        DamagedJpeg2000{"SizeMarkerWiderThan1024", [] { return withSizeField(8, 2048); }},
        DamagedJpeg2000{"SizeMarkerNarrower", [] { return withSizeField(8, 64); }},
        DamagedJpeg2000{"SizeMarkerNoWidth", [] { return withSizeField(8, 0); }},
        DamagedJpeg2000{"SizeMarkerTallerThan1024", [] { return withSizeField(12, 0x7FFFFFFF); }},
        DamagedJpeg2000{"TilesOfOnePixel",
                        [] {
                            QByteArray jp2 = withSizeField(24, 1);
                            qToBigEndian(quint32(1), jp2.data() + codestreamAt(jp2) + 28);
                            return jp2;
                        }},
        DamagedJpeg2000{"ThousandsOfComponents",
                        [] {
                            QByteArray jp2 = realJp2();
                            qToBigEndian(quint16(16384), jp2.data() + codestreamAt(jp2) + 40);
                            return jp2;
                        }},
        DamagedJpeg2000{"ImageHeaderBoxTaller",
                        [] {
                            QByteArray jp2 = realJp2();
                            qToBigEndian(quint32(4096), jp2.data() + jp2.indexOf("ihdr") + 4);
                            return jp2;
                        }},
        // The coding style and quantisation markers after SIZ.
        DamagedJpeg2000{"GarbageInTheMainHeader",
                        [] {
                            QByteArray jp2 = realJp2();
                            const qsizetype at = codestreamAt(jp2);
                            for (qsizetype i = at + 42; i < at + 110; ++i)
                                jp2[i] = static_cast<char>(i * 31);
                            return jp2;
                        }}),
    CaseName());

// The codestream box may claim more than the file holds: the codestream in it is whole and ends
// with its own marker, so the image is drawn.
TEST(IcnsFile, DrawsAJpeg2000WhoseCodestreamBoxClaimsMore) {
    QByteArray jp2 = realJp2();
    qToBigEndian(quint32(0x7FFFFFFF), jp2.data() + codestreamAt(jp2) - 8);
    const QImage image = IcnsFile::bestImage(IcnsFile::assemble({{"ic07", jp2}}), 128);
    EXPECT_EQ(image, IcnsFile::bestImage(IcnsFile::assemble({{"ic07", realJp2()}}), 128));
    EXPECT_EQ(image.size(), QSize(128, 128));
}

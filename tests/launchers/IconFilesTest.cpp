/*
 * Writes icons to real files through IconRenderer and reads them back, so the file formats are
 * held against decoders that share no code with the writer as well as against the project's own.
 * The failure tests check the error text and also what is left on disk: nothing in a folder that
 * does not exist, and the old file where one was there before.
 */
#include "launchers/IconRenderer.h"

#include "icns/IcnsFile.h"
#include "launchers/IconFixtures.h"
#include "model/CVError.h"
#include "support/TempHome.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Standard output of a tool run by absolute path; fails the test when it does not succeed.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // The exit code means something only after a normal exit, so all three are checked; a tool
    // that is not installed fails here too, as its process never finishes.
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return output;
}

// Pillow decodes every element in file order and names its type and pixel size.
const char* const pillowScript = R"(import sys
from PIL import IcnsImagePlugin
with open(sys.argv[1], 'rb') as f:
    icns = IcnsImagePlugin.IcnsFile(f)
    size_of = {t: size for size, readers in icns.SIZES.items() for t, _ in readers}
    for t in icns.dct:
        image = icns.getimage(size_of[t])
        print(t.decode(), '%dx%d' % image.size, image.mode)
)";

// Comparing two QImages takes their format into account, so both sides are brought to the same one
// first.
QImage rgba(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

TEST(IconFiles, IcnsHoldsSevenImagesInAscendingOrderForIndependentReaders) {
    TempHome home;
    const QString path = home.file(QStringLiteral("Corvella.icns"));
    IconRenderer::writeICNS(path, IconRenderer::appIcon);

    // libicns lists every element in file order, with the sizes of the types it knows.
    QStringList listed;
    const QString listing =
        runTool(QStringLiteral("/usr/bin/icns2png"), {QStringLiteral("-l"), path});
    // Element lines start with two spaces and a quoted type; the first two fields, type and size,
    // are kept, as in 'ic08' 256x256.
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("  '")))
            listed.append(line.trimmed().section(QLatin1Char(' '), 0, 1));
    }
    EXPECT_EQ(listed,
              (QStringList{QStringLiteral("'icp4' 0x0"), QStringLiteral("'icp5' 0x0"),
                           QStringLiteral("'icp6' 0x0"), QStringLiteral("'ic07' 0x0"),
                           QStringLiteral("'ic08' 256x256"), QStringLiteral("'ic09' 512x512"),
                           QStringLiteral("'ic10' 1024x1024")}))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("7 elements total"))) << listing.toStdString();

    // python3-pil must be installed for this reader.
    EXPECT_EQ(runTool(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), QString::fromLatin1(pillowScript), path}),
              QStringLiteral("icp4 16x16 RGBA\nicp5 32x32 RGBA\nicp6 64x64 RGBA\n"
                             "ic07 128x128 RGBA\nic08 256x256 RGBA\nic09 512x512 RGBA\n"
                             "ic10 1024x1024 RGBA\n"));
}

TEST(IconFiles, IcnsImagesAreTheMakersImagesUnchanged) {
    TempHome home;
    const QString path = home.file(QStringLiteral("Plus.icns"));
    QList<int> asked;
    IconRenderer::writeICNS(path, [&asked](int px) {
        asked.append(px);
        return IconRenderer::plusIcon(px);
    });
    // The order of the requests matters below: the image at index i of the file is compared with
    // one drawn at asked[i], so index 3 is the 128 px image.
    EXPECT_EQ(asked, (QList<int>{16, 32, 64, 128, 256, 512, 1024}));
    const auto images = IcnsFile::decodeImages(readAll(path));
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 7);
    for (qsizetype i = 0; i < images->size(); ++i)
        EXPECT_EQ(rgba(images->at(i)), rgba(IconRenderer::plusIcon(asked[i]))) << asked[i];
}

TEST(IconFiles, WritesIntoAMissingFolderThrowTheirMessages) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("missing/"));
    // Stays false only if the writer finds out about the folder before it asks for the first
    // image.
    bool drew = false;
    try {
        IconRenderer::writeICNS(folder + QStringLiteral("icon.icns"), [&drew](int px) {
            drew = true;
            return IconRenderer::appIcon(px);
        });
        ADD_FAILURE() << "writeICNS did not throw";
    } catch (const CVError& error) {
        EXPECT_EQ(error.message, QStringLiteral("Couldn't write the icon file"));
    }
    EXPECT_FALSE(drew);
    try {
        IconRenderer::writePNG(IconRenderer::appIcon(16), folder + QStringLiteral("icon.png"));
        ADD_FAILURE() << "writePNG did not throw";
    } catch (const CVError& error) {
        EXPECT_EQ(error.message, QStringLiteral("Couldn't write the picture"));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(IconFiles, AFailedIcnsWriteLeavesTheOldFile) {
    TempHome home;
    const QString path = home.file(QStringLiteral("icon.icns"));
    writeAll(path, "old icon");
    // The null image comes fifth, after 16, 32, 64 and 128 have been drawn, so the failure falls
    // in the middle of the work and must still leave the old bytes whole.
    EXPECT_THROW(IconRenderer::writeICNS(
                     path, [](int px) { return px == 256 ? QImage() : IconRenderer::appIcon(px); }),
                 CVError);
    EXPECT_EQ(readAll(path), QByteArray("old icon"));
}

TEST(IconFiles, PngHoldsTheImage) {
    TempHome home;
    const QString path = home.file(QStringLiteral("icon.png"));
    const QImage image = IconRenderer::appIcon(128);
    IconRenderer::writePNG(image, path);
    // The eight bytes that open a PNG file. The hex escape ends after 89 because P is not a hex
    // digit.
    EXPECT_TRUE(readAll(path).startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(rgba(QImage(path)), rgba(image));
    // A null image is refused before the existing picture is touched, which the next comparison
    // shows.
    EXPECT_THROW(IconRenderer::writePNG(QImage(), path), CVError);
    EXPECT_EQ(rgba(QImage(path)), rgba(image));
}

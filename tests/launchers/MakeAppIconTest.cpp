/*
 * Checks the app icon mode in two ways: by calling it inside the test process with standard output
 * captured, and by starting the built program with --make-app-icon. Both run with a temporary home
 * as the current folder, so relative paths land there. A good run must leave an ICNS file and a
 * PNG beside it, print nothing and return 0; a failed one returns 1. How the PNG's path is derived
 * from the ICNS path is tested apart, as plain text without files.
 */
#include "shell/MakeAppIcon.h"

#include "icns/IcnsFile.h"
#include "launchers/IconFixtures.h"
#include "launchers/IconRenderer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs the mode from inside the temporary home, as a user would from a shell there.
class MakeAppIconRun : public testing::Test {
  protected:
    void SetUp() override {
        // The current folder belongs to the whole process, so it is kept here and put back in
        // TearDown, which runs before the temporary home is destroyed.
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(home.path()));
    }
    void TearDown() override { QDir::setCurrent(previous); }

    int run(const QString& path, std::string& printed) {
        testing::internal::CaptureStdout();
        const int status = MakeAppIcon::run(path);
        printed = testing::internal::GetCapturedStdout();
        return status;
    }

    TempHome home;
    QString previous;
};

} // namespace

TEST_F(MakeAppIconRun, WritesTheIcnsAndThe1024PixelPngSilently) {
    std::string printed;
    // The folder must be missing for this first run and is made only afterwards: the mode is
    // expected to fail rather than create it.
    EXPECT_EQ(run(QStringLiteral("Art/Corvella.icns"), printed), 1) << "no Art folder yet";
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Art")));

    EXPECT_EQ(run(QStringLiteral("Art/Corvella.icns"), printed), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(IcnsFile::imageCount(readAll(home.file(QStringLiteral("Art/Corvella.icns")))), 7);
    const QImage png(home.file(QStringLiteral("Art/Corvella.png")));
    // Both images go through one pixel format because QImage's comparison also depends on the
    // format, which may change when a PNG is loaded.
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGBA8888),
              IconRenderer::appIcon(1024).convertToFormat(QImage::Format_RGBA8888));
}

// The mode as the built program's entry point runs it.
TEST_F(MakeAppIconRun, TheProgramWritesBothFilesOrPrintsTheError) {
    const auto corvella = [this](const QString& path) {
        QProcess process;
        process.setWorkingDirectory(home.path());
        process.setEnvironment(home.environment());
        process.start(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"),
                      {QStringLiteral("--make-app-icon"), path});
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda has to
        // return a pair.
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::pair(process.exitCode(), process.readAllStandardOutput());
    };
    EXPECT_EQ(corvella(QStringLiteral("Corvella.icns")), std::pair(0, QByteArray()));
    EXPECT_EQ(IcnsFile::imageCount(readAll(home.file(QStringLiteral("Corvella.icns")))), 7);
    EXPECT_EQ(QImage(home.file(QStringLiteral("Corvella.png"))).size(), QSize(1024, 1024));

    EXPECT_EQ(corvella(QStringLiteral("missing/Corvella.icns")),
              std::pair(1, QByteArray("Couldn't write the icon file\n")));
}

struct Failure {
    const char* name;
    const char* path;
    const char* blocker; // a folder made where a file must go, or nullptr
    const char* printed;
    // True when the run fails only at the PNG, after the ICNS file has already been written and
    // stays in place.
    bool icnsWritten;
};

class MakeAppIconFailure : public MakeAppIconRun, public testing::WithParamInterface<Failure> {};

TEST_P(MakeAppIconFailure, PrintsTheErrorAndExitsWithOne) {
    if (GetParam().blocker) {
        ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromUtf8(GetParam().blocker)));
    }
    std::string printed;
    EXPECT_EQ(run(QString::fromUtf8(GetParam().path), printed), 1);
    EXPECT_EQ(printed, GetParam().printed);
    // With nothing readable at the path, as for a missing folder or a folder of that name, the
    // count has to come out as 0.
    EXPECT_EQ(IcnsFile::imageCount(readAll(home.file(QString::fromUtf8(GetParam().path)))),
              GetParam().icnsWritten ? 7 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeAppIconFailure,
                         testing::Values(Failure{"MissingFolder", "missing/icon.icns", nullptr,
                                                 "Couldn't write the icon file\n", false},
                                         Failure{"IcnsPathIsAFolder", "icon.icns", "icon.icns",
                                                 "Couldn't write the icon file\n", false},
                                         Failure{"PngPathIsAFolder", "icon.icns", "icon.png",
                                                 "Couldn't write the picture\n", true}),
                         CaseName());

struct PngName {
    const char* name;
    const char* icns;
    const char* png;
};

class MakeAppIconPngPath : public testing::TestWithParam<PngName> {};

TEST_P(MakeAppIconPngPath, ReplacesTheExtension) {
    EXPECT_EQ(MakeAppIcon::pngPath(QString::fromUtf8(GetParam().icns)),
              QString::fromUtf8(GetParam().png));
}

// Only an extension in the last part of the path is replaced, and only from its last dot:
// "Corvella.v2.icns" keeps ".v2", and the dot in "/a.b" doesn't count. A dot that starts the name
// is no extension, so ".icns" becomes ".icns.png".
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeAppIconPngPath,
    testing::Values(PngName{"Icns", "/a/Corvella.icns", "/a/Corvella.png"},
                    PngName{"NoExtension", "/a/Corvella", "/a/Corvella.png"},
                    PngName{"TwoDots", "/a/Corvella.v2.icns", "/a/Corvella.v2.png"},
                    PngName{"DotInFolderOnly", "/a.b/Corvella", "/a.b/Corvella.png"},
                    PngName{"HiddenName", "/a/.icns", "/a/.icns.png"},
                    PngName{"Relative", "Art/Corvella.icns", "Art/Corvella.png"}),
    CaseName());

/*
 * Checks which picture FileIcons::iconForFile gives for app bundles, broken paths and ordinary
 * files. Each parameterised suite takes a table whose make function builds a bundle inside a fresh
 * TempHome and returns the path to ask for. The bundles hold a flat green icon, so a look at a few
 * pixels tells the app's own icon from the generic one, while the failure cases compare the whole
 * image with FileIcons::genericIcon. The last two tests cover scaling and the icon theme, and the
 * theme test changes process-wide Qt settings that it has to put back.
 */
#include "platform/FileIcons.h"

#include "launchers/IconFixtures.h"
#include "platform/HostilePlists.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Ends in a slash, so file names are appended to it directly.
const QString realworld = QStringLiteral(CORVELLA_TEST_DATA "/realworld/");

// Replaces the file with a FIFO that nothing ever writes to.
void makeFifo(const QString& path) {
    // The old file has to go first, because mkfifo fails on a path that already exists. A failed
    // ASSERT leaves only this helper, and the calling lambda still returns its bundle.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// One 128-pixel element of a single colour. Scaling a flat picture keeps its colour, so the tests
// can look for exactly (0, 160, 80) at other sizes.
QByteArray greenIcns() {
    return IcnsFile::encode({solidImage(128, QColor(0, 160, 80))});
}

} // namespace

struct BundleCase {
    const char* name;
    // Makes the app (in the given folder) and returns the path to ask for.
    std::function<QString(const QString&)> make;
};

class BundleIcon : public testing::TestWithParam<BundleCase> {};

TEST_P(BundleIcon, IsTheIcnsTheInfoPlistNames) {
    TempHome home;
    const QString path = GetParam().make(home.path());
    // Asks for 64 pixels from a 128-pixel source, so the picture has to be scaled as well as
    // found.
    const QImage icon = FileIcons::iconForFile(path, 64);
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(pixelAt(icon, 32, 32), QColor(0, 160, 80));
    // The bottom left pixel: the icon must reach the edge of the square, with no transparent
    // margin.
    EXPECT_EQ(pixelAt(icon, 0, 63), QColor(0, 160, 80));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BundleIcon,
    testing::Values(BundleCase{"KeyWithoutExtension",
                               [](const QString& dir) {
                                   // The key says "Mail" and the file is "Mail.icns", so the
                                   // lookup has to add the extension itself.
                                   return makeIconBundle(dir, QStringLiteral("Mail"), greenIcns(),
                                                         QStringLiteral("Mail"),
                                                         QStringLiteral("Mail.icns"));
                               }},
                    BundleCase{"KeyWithExtension",
                               [](const QString& dir) {
                                   return makeIconBundle(dir, QStringLiteral("Mail"), greenIcns(),
                                                         QStringLiteral("appIcon.icns"),
                                                         QStringLiteral("appIcon.icns"));
                               }},
                    BundleCase{"ExtensionInCapitals",
                               [](const QString& dir) {
                                   // The extension must be recognised whatever its case. A lookup
                                   // that knew only ".icns" would append a second one and search
                                   // for "Mail.ICNS.icns".
                                   return makeIconBundle(dir, QStringLiteral("Mail"), greenIcns(),
                                                         QStringLiteral("Mail.ICNS"),
                                                         QStringLiteral("Mail.ICNS"));
                               }},
                    BundleCase{"SymbolicLinkToTheBundle",
                               [](const QString& dir) {
                                   const QString bundle =
                                       makeIconBundle(dir, QStringLiteral("Mail"), greenIcns());
                                   // The link's own name has no ".app" ending, so the bundle can't
                                   // be told by the name of the path asked for.
                                   const QString link = dir + QStringLiteral("/Mail alias");
                                   QFile::link(bundle, link);
                                   return link;
                               }},
                    BundleCase{"TrailingSlash",
                               [](const QString& dir) {
                                   // With the slash at the end, the part after the last separator
                                   // is empty, so code that takes the bundle's name or suffix from
                                   // there would find nothing.
                                   return makeIconBundle(dir, QStringLiteral("Mail"), greenIcns()) +
                                          QLatin1Char('/');
                               }}),
    CaseName());

struct RealworldBundle {
    const char* name;
    const char* infoPlist; // under realworld/
    const char* icns;      // under the test data
    // The plist is copied byte for byte, so the icon has to be saved under the name it already
    // contains, whatever the source file is called.
    const char* iconFile;  // as the Info.plist names it, with ".icns"
};

class RealworldBundleIcon : public testing::TestWithParam<RealworldBundle> {};

// Real Info.plists beside icon files of every kind a Mac draws: PNG, JPEG 2000 and legacy packed
// elements all give the app's own icon, never the generic one.
TEST_P(RealworldBundleIcon, IsTheAppsOwnIcon) {
    TempHome home;
    const QString bundle = home.file(QStringLiteral("Real.app"));
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             readAll(realworld + QLatin1String(GetParam().infoPlist)));
    writeAll(bundle + QStringLiteral("/Contents/Resources/") + QLatin1String(GetParam().iconFile),
             readAll(QStringLiteral(CORVELLA_TEST_DATA "/") + QLatin1String(GetParam().icns)));

    // One bundle is asked for a small, a middling and a large size, since an icon file may hold
    // different elements for different sizes.
    for (const int px : {16, 48, 512}) {
        const QImage icon = FileIcons::iconForFile(bundle, px);
        // Stops here on a wrong size, because the pixel read below would lie outside a null or
        // smaller image.
        ASSERT_EQ(icon.size(), QSize(px, px));
        // QImage's comparison also looks at the pixel format, so both sides are brought to ARGB32.
        // Otherwise two equal pictures in different formats would count as different and the check
        // would pass for nothing.
        EXPECT_NE(icon.convertToFormat(QImage::Format_ARGB32),
                  FileIcons::genericIcon(px).convertToFormat(QImage::Format_ARGB32))
            << px;
        // A fully transparent picture would differ from the generic icon too, so the centre must
        // also be opaque.
        EXPECT_EQ(pixelAt(icon, px / 2, px / 2).alpha(), 255) << px;
    }
}

// Three of the cases share app-info-3.plist and so must all save their icon as AppIcon.icns. Only
// the icon data differs between them.
INSTANTIATE_TEST_SUITE_P(
    Files, RealworldBundleIcon,
    testing::Values(RealworldBundle{"Transmission", "app-info-1.plist", "realworld/app-icon-1.icns",
                                    "Transmission.icns"},
                    RealworldBundle{"Autoupdate", "app-info-3.plist", "realworld/app-icon-2.icns",
                                    "AppIcon.icns"},
                    RealworldBundle{"TableOfContents", "app-info-3.plist",
                                    "realworld/app-icon-3.icns", "AppIcon.icns"},
                    RealworldBundle{"Jpeg2000", "app-info-2.plist",
                                    "realworld/icns-jpeg2000-1.icns", "appIcon.icns"},
                    RealworldBundle{"LegacyElementsOnly", "app-info-3.plist",
                                    "icns/legacy-it32.icns", "AppIcon.icns"}),
    CaseName());

struct GenericCase {
    const char* name;
    std::function<QString(const QString&)> make;
};

class GenericIcon : public testing::TestWithParam<GenericCase> {};

// Every case must end in exactly the generic icon at the asked size, neither a null image nor the
// green one.
TEST_P(GenericIcon, StandsInForIconsThatCannotBeRead) {
    TempHome home;
    const QImage icon = FileIcons::iconForFile(GetParam().make(home.path()), 64);
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
              FileIcons::genericIcon(64).convertToFormat(QImage::Format_ARGB32));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenericIcon,
    testing::Values(
        GenericCase{"MissingPath",
                    [](const QString& dir) { return dir + QStringLiteral("/Gone.app"); }},
        GenericCase{"EmptyPath", [](const QString&) { return QString(); }},
        GenericCase{"NoIconKey",
                    [](const QString& dir) { return makeAppBundle(dir, QStringLiteral("Plain")); }},
        GenericCase{"IconFileMissing",
                    [](const QString& dir) {
                        // The bundle is made whole and then loses its icon file, so the key in the
                        // Info.plist names a file that isn't there.
                        const QString bundle = makeIconBundle(dir, QStringLiteral("Lost"), "");
                        QFile::remove(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"));
                        return bundle;
                    }},
        GenericCase{"IconFileNotIcns",
                    [](const QString& dir) {
                        // The file is found under the right name, and only decoding it can fail.
                        return makeIconBundle(dir, QStringLiteral("Odd"), "not an icon");
                    }},
        GenericCase{"InfoPlistDamaged",
                    [](const QString& dir) {
                        // The icon file stays good, so a lookup that guessed at AppIcon.icns
                        // without reading the plist would come back green and fail the test.
                        const QString bundle =
                            makeIconBundle(dir, QStringLiteral("Torn"), greenIcns());
                        writeAll(bundle + QStringLiteral("/Contents/Info.plist"), "<?xml <plist");
                        return bundle;
                    }},
        // Opening a FIFO for reading waits for a writer: these must not be opened that way.
        GenericCase{"InfoPlistIsAFifo",
                    [](const QString& dir) {
                        const QString bundle =
                            makeIconBundle(dir, QStringLiteral("Pipe"), greenIcns());
                        makeFifo(bundle + QStringLiteral("/Contents/Info.plist"));
                        return bundle;
                    }},
        GenericCase{"IconFileIsAFifo",
                    [](const QString& dir) {
                        const QString bundle =
                            makeIconBundle(dir, QStringLiteral("Pipe"), greenIcns());
                        // The Info.plist stays readable here, so the lookup gets as far as the
                        // icon file before it meets the FIFO.
                        makeFifo(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"));
                        return bundle;
                    }},
        GenericCase{"InfoPlistNestedTooDeep",
                    [](const QString& dir) {
                        const QString bundle =
                            makeIconBundle(dir, QStringLiteral("Deep"), greenIcns());
                        BinaryPlist deep;
                        // The icon key is valid and stands beside the deep value. A reader that
                        // merely skipped the nesting would show the green icon, so the test asks
                        // for the whole plist to be turned down. A reader that recursed once per
                        // level would need 100,000 stack frames.
                        const int icon =
                            deep.dict({{deep.ascii("CFBundleIconFile"), deep.ascii("AppIcon")},
                                       {deep.ascii("Nested"), deep.nestedArrays(100'000)}});
                        writeAll(bundle + QStringLiteral("/Contents/Info.plist"), deep.file(icon));
                        return bundle;
                    }}),
    CaseName());

// From the 128-pixel source, 100 and 1 scale down and 300 scales up. A size of 0 gives a null
// image, not the generic icon.
TEST(FileIcons, IsScaledToTheAskedSize) {
    TempHome home;
    const QString bundle = makeIconBundle(home.path(), QStringLiteral("Mail"), greenIcns());
    EXPECT_EQ(FileIcons::iconForFile(bundle, 100).size(), QSize(100, 100));
    EXPECT_EQ(FileIcons::iconForFile(bundle, 1).size(), QSize(1, 1));
    EXPECT_EQ(FileIcons::iconForFile(bundle, 300).size(), QSize(300, 300));
    EXPECT_TRUE(FileIcons::iconForFile(bundle, 0).isNull());
}

// Other files get the icon theme's icon for their type.
TEST(FileIcons, OtherFilesShowTheThemeIconOfTheirType) {
    TempHome home;
    // The system's MIME database, read only.
    qputenv("XDG_DATA_DIRS",
            QFile::encodeName(home.file(QStringLiteral(".system-share"))) + ":/usr/share");
    const QString file = home.file(QStringLiteral("notes.txt"));
    writeAll(file, "Remember the milk.\n");
    // The icon's file name below is taken from this type, so the test and the code under test both
    // depend on the same MIME database.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    // Without a usable database the type would be another one, and the theme would be built around
    // the wrong icon name.
    ASSERT_EQ(type.name(), QStringLiteral("text/plain"));

    const QString themes = home.file(QStringLiteral("icons"));
    // A minimal theme: Directories must list the subfolder, and the section of the same name gives
    // its size, or the theme engine won't look there.
    writeAll(themes + QStringLiteral("/corvella-test/index.theme"),
             "[Icon Theme]\nName=corvella-test\nDirectories=64x64/mimetypes\n\n"
             "[64x64/mimetypes]\nSize=64\nType=Fixed\n");
    // QImage::save doesn't make missing folders.
    ASSERT_TRUE(QDir().mkpath(themes + QStringLiteral("/corvella-test/64x64/mimetypes")));
    ASSERT_TRUE(solidImage(64, QColor(200, 30, 30))
                    .save(themes + QStringLiteral("/corvella-test/64x64/mimetypes/") +
                          type.iconName() + QStringLiteral(".png")));
    // Search paths and theme name belong to the whole process, so they are saved here and put back
    // before anything is checked. Nothing between may return early, which is why no ASSERT stands
    // there.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName(QStringLiteral("corvella-test"));

    const QImage icon = FileIcons::iconForFile(file, 64);

    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
    EXPECT_EQ(icon.size(), QSize(64, 64));
    // The red appears only in the test theme's picture, so finding it proves that the icon came
    // from there.
    EXPECT_EQ(pixelAt(icon, 32, 32), QColor(200, 30, 30));
}

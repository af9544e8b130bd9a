// The icons of desktop entries: an absolute file, or a name looked up in the user's icon theme,
// the themes it inherits, hicolor, then the pixmaps folders.
#include "platform/Apps.h"

#include "launchers/IconFixtures.h"
#include "platform/AppFixtures.h"
#include "platform/FileIcons.h"

#include <QDir>
#include <QFile>
#include <QIcon>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

// Builds a small set of icon themes on disk and checks which picture an entry gets. The pictures
// IconWorld writes each have their own colour, so one pixel from the middle tells which file was
// chosen. A test makes a TempHome first, then an IconWorld that fills it and switches the
// process's icon theme, then writes an entry through it and asks Apps::icon or FileIcons. The
// destructors run in the opposite order, so the old theme is back before the home goes.
const QColor kBlue(20, 40, 200), kGreen(10, 170, 60), kMagenta(255, 0, 255), kOrange(250, 140, 0),
    kCyan(0, 200, 220), kTeal(0, 128, 128), kRed(220, 20, 30), kYellow(240, 220, 10),
    kOlive(100, 110, 0), kBrown(120, 70, 20), kPurple(120, 30, 160);

// A square SVG of one colour, drawn from a 16-unit view box whatever its size.
QByteArray solidSvg(const QColor& color) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
           "viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" fill=\"" +
           color.name().toUtf8() + "\"/></svg>\n";
}

// Returns void because ASSERT_TRUE needs it. A failure leaves only this function, so the
// constructor and the test that call it carry on.
void savePicture(const QString& path, const QColor& color, int px) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    ASSERT_TRUE(solidImage(px, color).save(path, format.constData())) << path.toStdString();
}

// The test's icon themes in the system data folder ($XDG_DATA_DIRS), the pixmaps beside them and
// a picture elsewhere, with the user's theme set to "corvella-test" while it lives.
class IconWorld {
  public:
    explicit IconWorld(const TempHome& temp) : home(temp), oldTheme(QIcon::themeName()) {
        const QString icons = home.file(QStringLiteral(".system-share/icons"));
        // The 128x128 folder is listed but not created, which the test of late icons needs. Only
        // the scalable folder accepts a range of sizes, 8 to 512.
        writeAll(icons + QStringLiteral("/corvella-test/index.theme"),
                 "[Icon Theme]\nName=Corvella Test\nInherits=corvella-parent\n"
                 "Directories=32x32/apps,64x64/apps,scalable/apps,128x128/apps\n\n"
                 "[32x32/apps]\nSize=32\nType=Fixed\n\n[64x64/apps]\nSize=64\nType=Fixed\n\n"
                 "[128x128/apps]\nSize=128\nType=Fixed\n\n"
                 "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        writeAll(icons + QStringLiteral("/corvella-parent/index.theme"),
                 "[Icon Theme]\nName=Parent\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\n");
        // Neither of the other themes names hicolor in an Inherits line, so finding its icons
        // shows that it is searched without being asked for.
        writeAll(icons + QStringLiteral("/hicolor/index.theme"),
                 "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n\n"
                 "[48x48/apps]\nSize=48\nType=Threshold\n\n"
                 "[scalable/apps]\nSize=48\nMinSize=1\nMaxSize=512\nType=Scalable\n");
        savePicture(icons + QStringLiteral("/corvella-test/32x32/apps/sized.png"), kBlue, 32);
        savePicture(icons + QStringLiteral("/corvella-test/64x64/apps/sized.png"), kGreen, 64);
        writeAll(icons + QStringLiteral("/corvella-test/scalable/apps/vector.svg"),
                 solidSvg(kMagenta));
        savePicture(icons + QStringLiteral("/corvella-parent/48x48/apps/inherited.png"), kOrange,
                    48);
        savePicture(icons + QStringLiteral("/hicolor/48x48/apps/hicolor-only.png"), kCyan, 48);
        writeAll(icons + QStringLiteral("/hicolor/scalable/apps/hicolor-vector.svg"),
                 solidSvg(kTeal));
        // Hicolor has the exact size for a request of 48, the user's theme only 64. Yellow is
        // expected, so the order of the themes comes before the fit of the size.
        savePicture(icons + QStringLiteral("/hicolor/48x48/apps/both.png"), kRed, 48);
        savePicture(icons + QStringLiteral("/corvella-test/64x64/apps/both.png"), kYellow, 64);
        savePicture(home.file(QStringLiteral(".system-share/pixmaps/pixmap-only.xpm")), kOlive, 32);
        // The data home gets no index.theme for this theme; the one in the system folder has to
        // describe both places.
        savePicture(home.file(QStringLiteral(".local/share/icons/corvella-test/64x64/apps/"
                                             "user-installed.png")),
                    kBrown, 64);
        savePicture(home.file(QStringLiteral("art/absolute.png")), kPurple, 40);
        ::mkfifo(QFile::encodeName(home.file(QStringLiteral("art/fifo.png"))).constData(), 0600);
        QIcon::setThemeName(QStringLiteral("corvella-test"));
    }
    // The theme name belongs to the whole process. Without this, later tests would look icons up
    // in the theme of a home that no longer exists.
    ~IconWorld() { QIcon::setThemeName(oldTheme); }
    IconWorld(const IconWorld&) = delete;
    IconWorld& operator=(const IconWorld&) = delete;

    // An application entry whose Icon key is `icon` (none when empty).
    QString entry(const QString& icon) const {
        QByteArray lines = "Type=Application\nName=Tool\nExec=/bin/true\n";
        if (!icon.isEmpty())
            lines += "Icon=" + icon.toUtf8() + '\n';
        // The path is the same on each call, so a second entry replaces the first. A test that
        // calls this twice must be done with the first one before.
        return writeEntry(home.file(QStringLiteral("apps/tool.desktop")), lines);
    }

  private:
    // Only a reference: the home must outlive this object.
    const TempHome& home;
    const QString oldTheme;
};

} // namespace

struct IconCase {
    const char* name;
    // The Icon value, from the home.
    std::function<QString(const TempHome&)> icon;
    int px;
    // The colour of the icon; nothing for the generic icon.
    std::optional<QColor> colour;
};

void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryIcon : public testing::TestWithParam<IconCase> {};

TEST_P(EntryIcon, IsTheOneItsIconKeyNames) {
    TempHome home;
    const IconWorld world(home);
    const App app = entryApp(world.entry(GetParam().icon(home)));
    const int px = GetParam().px;
    const QImage icon = Apps::icon(app, px);
    ASSERT_EQ(icon.size(), QSize(px, px));
    if (GetParam().colour)
        EXPECT_EQ(pixelAt(icon, px / 2, px / 2), *GetParam().colour);
    else
        EXPECT_EQ(icon, FileIcons::genericIcon(px));
    // The group icon renderer asks the file icons by path.
    EXPECT_EQ(FileIcons::iconForFile(app.path, px), icon);
}

// Keeps the pointer, not a copy of the text, so the text must outlive the function, as string
// literals do.
const auto named = [](const char* name) {
    return [name](const TempHome&) { return QString::fromUtf8(name); };
};

// For 40, the folder of 32 is 8 away and that of 64 is 24 away, so the blue picture wins. The
// relative path names a file that exists under the home and still gives the generic icon. The FIFO
// has no writer, so code that simply opened it for reading would hang the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryIcon,
    testing::Values(
        IconCase{"AbsoluteFile",
                 [](const TempHome& home) { return home.file(QStringLiteral("art/absolute.png")); },
                 64, kPurple},
        IconCase{"ThemeFolderOfTheSmallSize", named("sized"), 32, kBlue},
        IconCase{"ThemeFolderOfTheLargeSize", named("sized"), 64, kGreen},
        IconCase{"NearestSizeWhenNoneMatches", named("sized"), 40, kBlue},
        IconCase{"ThemeSvg", named("vector"), 48, kMagenta},
        IconCase{"InheritedTheme", named("inherited"), 48, kOrange},
        IconCase{"HicolorPng", named("hicolor-only"), 48, kCyan},
        IconCase{"HicolorSvg", named("hicolor-vector"), 96, kTeal},
        IconCase{"UserThemeBeforeHicolor", named("both"), 48, kYellow},
        IconCase{"ThemeInTheDataHome", named("user-installed"), 64, kBrown},
        IconCase{"PixmapsXpm", named("pixmap-only"), 32, kOlive},
        IconCase{"NameWithAnExtension", named("sized.png"), 64, kGreen},
        IconCase{"NoIconKeyIsGeneric", named(""), 48, std::nullopt},
        IconCase{"UnknownNameIsGeneric", named("corvella-unknown"), 48, std::nullopt},
        IconCase{"RelativePathIsGeneric", named("art/absolute.png"), 48, std::nullopt},
        IconCase{"FifoIsGenericAndNeverWaitedFor",
                 [](const TempHome& home) { return home.file(QStringLiteral("art/fifo.png")); }, 48,
                 std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EntryIcons, ScalableIconsAreDrawnAtTheSizeAsked) {
    TempHome home;
    const IconWorld world(home);
    // 300 lies within the scalable folder's 8 to 512, so the SVG is drawn at that size. The
    // bitmaps stop at 64, the nearest to 300. Both calls use the same entry path, so the second
    // also shows that the changed Icon line is read again.
    EXPECT_EQ(FileIcons::bestRepresentation(world.entry(QStringLiteral("vector")), 300).size(),
              QSize(300, 300));
    // Pictures come at their own size, for the caller to scale while drawing.
    EXPECT_EQ(FileIcons::bestRepresentation(world.entry(QStringLiteral("sized")), 300).size(),
              QSize(64, 64));
}

TEST(EntryIcons, AreTheSameOnOtherThreads) {
    TempHome home;
    const IconWorld world(home);
    const QString entry = world.entry(QStringLiteral("sized"));
    const QImage here = FileIcons::iconForFile(entry, 64);
    QImage there;
    std::thread([&] { there = FileIcons::iconForFile(entry, 64); }).join();
    // Without this, two generic icons would also pass as equal.
    EXPECT_EQ(pixelAt(here, 32, 32), kGreen);
    EXPECT_EQ(there, here);
}

TEST(EntryIcons, FollowIconsInstalledAndRemovedMeanwhile) {
    TempHome home;
    const IconWorld world(home);
    const QString entry = world.entry(QStringLiteral("late"));
    // Asking before the file exists makes a remembered miss show up below; the last check does the
    // same for a remembered hit.
    EXPECT_EQ(FileIcons::iconForFile(entry, 128), FileIcons::genericIcon(128));
    // Into a folder the theme names that was not there yet.
    const QString late =
        home.file(QStringLiteral(".system-share/icons/corvella-test/128x128/apps/late.png"));
    // Also creates the folder, so the lookup has to notice a new directory as well as a new file.
    savePicture(late, kRed, 128);
    EXPECT_EQ(pixelAt(FileIcons::iconForFile(entry, 128), 64, 64), kRed);
    ASSERT_TRUE(QFile::remove(late));
    EXPECT_EQ(FileIcons::iconForFile(entry, 128), FileIcons::genericIcon(128));
}

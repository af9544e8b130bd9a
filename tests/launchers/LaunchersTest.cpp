// Launcher bundles written, repaired, moved and trashed for real in a temporary HOME.
#include "launchers/Launchers.h"
#include "icns/IcnsFile.h"
#include "launchers/LauncherEntries.h"
#include "launchers/SealLedger.h"
#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/NameMark.h"
#include "model/Paths.h"
#include "platform/AppBundle.h"
#include "platform/CodeSigning.h"
#include "platform/LaunchServices.h"
#include "platform/Plist.h"
#include "support/TempHome.h"
#include "support/WriteWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The app bundle the tests run against, given as a string literal by the build. Its launcher
// program is what written launchers are compared with, byte for byte.
const QString kBundle = QStringLiteral(CORVELLA_TEST_BUNDLE);

// Lists the visible files directly in Resources, sorted by name as QDir does by default, so an
// ICNS comes before the PNG with the same stem. Files that are not icons are listed too.
QStringList icons(const QString& bundle) {
    return QDir(bundle + QStringLiteral("/Contents/Resources")).entryList(QDir::Files);
}

// Gives a null Plist when the file can't be read. The result is a temporary in many callers, which
// therefore look up a member and turn it into a string within one expression, before the Plist is
// destroyed.
Plist info(const QString& bundle) {
    return Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist")).value_or(Plist());
}

// Spells out the place below HOME instead of asking DesktopEntry for it, so a test using this path
// notices when entries go somewhere else.
QString desktopEntry(const QString& bundleID) {
    return QDir::homePath() + QStringLiteral("/.local/share/applications/") + bundleID +
           QStringLiteral(".desktop");
}

class LaunchersTest : public ::testing::Test {
  protected:
    // Clears both path overrides, which a test that ended early could leave set for the next one,
    // and names the built bundle's program as the main executable, since that is where the
    // launcher to copy is looked up.
    void SetUp() override {
        Paths::setRootOverride(std::nullopt);
        Paths::setSupportOverride(std::nullopt);
        AppBundle::setMainExecutable(kBundle + QStringLiteral("/Contents/MacOS/Corvella"));
        group = {
            QStringLiteral("1a2b3c4d"),
            QStringLiteral("video"),
            {QStringLiteral("/Applications/Mail.app"), QStringLiteral("/Applications/Notes.app")}};
    }
    // Worked out anew at each call from the group's present name and the root override in force. A
    // test that renames the group must keep the old path beforehand, and one that lifts the
    // override gets a different path afterwards.
    QString bundle() const { return GroupNames::launcherPath(group.name); }

    TempHome home;
    AppGroup group;
};

TEST_F(LaunchersTest, WriteLaysOutACompleteSignedRegisteredBundle) {
    Launchers::write(group);
    const QString contents = bundle() + QStringLiteral("/Contents");
    EXPECT_EQ(readAll(contents + QStringLiteral("/MacOS/CorvellaLauncher")),
              readAll(kBundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher")));
    EXPECT_TRUE(QFileInfo(contents + QStringLiteral("/MacOS/CorvellaLauncher")).isExecutable());
    EXPECT_EQ(readAll(contents + QStringLiteral("/PkgInfo")), QByteArray("APPL????"));
    const QStringList written = icons(bundle());
    // An assertion, because first() and last() below need a list that is not empty. The two files
    // are the ICNS and its PNG.
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Icon-\\d{13}\\.icns$"))
                    .match(written.first())
                    .hasMatch());
    // Both pictures share one stem, which is what lets Info.plist name them with a single
    // CFBundleIconFile.
    EXPECT_EQ(written.last(),
              QString(written.first()).replace(QStringLiteral(".icns"), QStringLiteral(".png")));
    EXPECT_EQ(
        IcnsFile::imageCount(readAll(contents + QStringLiteral("/Resources/") + written.first())),
        7);
    EXPECT_TRUE(CodeSigning::verify(bundle()));
    EXPECT_TRUE(
        readAll(desktopEntry(GroupNames::bundleID(group.id))).contains("X-Corvella-Bundle="));

    // Any change to the bundle breaks the seal.
    writeAll(contents + QStringLiteral("/PkgInfo"), "APPLxxxx");
    EXPECT_FALSE(CodeSigning::verify(bundle()));
}

TEST_F(LaunchersTest, InfoPlistReadsBackInAnIndependentReader) {
    Launchers::write(group);
    Launchers::writeNewGroup();
    // The icon's name differs from one write to the next, so the script takes it out and checks
    // just its beginning. What remains is compared as a whole dictionary, so a key too many fails
    // as well as a missing or wrong one. The New Group launcher is expected without a CVGroupID.
    const QString script = QStringLiteral(R"(
import plistlib, sys
def check(path, expected):
    info = plistlib.load(open(path + '/Contents/Info.plist', 'rb'))
    icon = info.pop('CFBundleIconFile')
    assert isinstance(icon, str) and icon.startswith('Icon-'), icon
    assert info == expected, (info, expected)
common = {
    'CFBundleExecutable': 'CorvellaLauncher', 'CFBundlePackageType': 'APPL',
    'CFBundleInfoDictionaryVersion': '6.0', 'CFBundleShortVersionString': '1.0', 'CFBundleVersion': '2',
    'LSMinimumSystemVersion': '14.0', 'LSUIElement': True, 'NSHighResolutionCapable': True,
    'CVLauncherVersion': 2, 'LSApplicationCategoryType': 'public.app-category.utilities',
    'CFBundleDocumentTypes': [{'CFBundleTypeName': 'Application', 'CFBundleTypeRole': 'Viewer',
        'LSHandlerRank': 'Alternate',
        'LSItemContentTypes': ['com.apple.application-bundle', 'com.apple.alias-file']}],
}
check(sys.argv[1], dict(common, CFBundleIdentifier='com.qorm.corvella.group.1a2b3c4d', CFBundleName='video',
      CFBundleDisplayName='video', CVAction='show', CVGroupID='1a2b3c4d',
      CVDesktopComment='Open the group video'))
check(sys.argv[2], dict(common, CFBundleIdentifier='com.qorm.corvella.newgroup', CFBundleName='New Group',
      CFBundleDisplayName='New Group', CVAction='new', CVDesktopComment='Create a new group'))
print('ok')
)");
    QProcess python;
    // The bundle paths go in as arguments, sys.argv[1] and sys.argv[2], so the space in “New
    // Group.app” needs no quoting.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, bundle(), Launchers::newGroupURL()});
    python.waitForFinished(20000);
    // Standard error is joined to the output, so a failed assertion in the script shows its
    // traceback in the test's message. If Python doesn't start, the output is empty and the
    // comparison fails.
    EXPECT_EQ(python.readAllStandardOutput() + python.readAllStandardError(), QByteArray("ok\n"));
    EXPECT_EQ(Launchers::newGroupURL(),
              home.file(QStringLiteral("Applications/Corvella/New Group.app")));
}

TEST_F(LaunchersTest, RewriteReplacesExecutableAndLeavesOneIconNamedInInfoPlist) {
    Launchers::write(group);
    // Spoils the program and adds icons from earlier writes: two with a number, one without, and a
    // file whose name doesn't begin with Icon. The second write has to clear the first three and
    // keep the last.
    writeAll(bundle() + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), "stale");
    writeAll(bundle() + QStringLiteral("/Contents/Resources/Icon-1.icns"), "old");
    writeAll(bundle() + QStringLiteral("/Contents/Resources/Icon-1.png"), "old");
    writeAll(bundle() + QStringLiteral("/Contents/Resources/Icon.icns"), "old");
    writeAll(bundle() + QStringLiteral("/Contents/Resources/Other.icns"), "kept");
    Launchers::write(group);
    EXPECT_EQ(readAll(bundle() + QStringLiteral("/Contents/MacOS/CorvellaLauncher")),
              readAll(kBundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher")));
    const QStringList left =
        icons(bundle()).filter(QRegularExpression(QStringLiteral("^Icon.*\\.icns$")));
    ASSERT_EQ(left.size(), 1);
    // CFBundleIconFile holds the name without its extension, so the extension is added before
    // comparing.
    EXPECT_EQ(left.first(),
              *PlistNode::string(PlistNode::member(info(bundle()).get(), "CFBundleIconFile")) +
                  QStringLiteral(".icns"));
    EXPECT_TRUE(icons(bundle()).contains(QStringLiteral("Other.icns")));
    EXPECT_EQ(
        icons(bundle()).filter(QRegularExpression(QStringLiteral("^Icon.*\\.png$"))),
        QStringList(
            {QString(left.first()).replace(QStringLiteral(".icns"), QStringLiteral(".png"))}));
    // Other.icns is still in the bundle, so this also shows that the seal was made over the files
    // as they are after the clean-up.
    EXPECT_TRUE(CodeSigning::verify(bundle()));
}

struct VersionCase {
    const char* name;
    // The type counts as well as the number: the text “2” is treated as outdated, the integer 2 as
    // current.
    Plist value; // null: key removed
    bool rewritten;
    // GoogleTest finds this by the argument's type. Without it the struct would be printed as raw
    // bytes, pointers included, which can differ from run to run.
    friend void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }
};

class EnsureByVersion : public LaunchersTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(EnsureByVersion, RewritesOnlyOutdatedBundles) {
    Launchers::write(group);
    // Starts from a complete bundle and alters just the version key, so a rewrite can be traced to
    // that key.
    Plist changed = info(bundle());
    if (GetParam().value)
        PlistNode::setMember(changed.get(), "CVLauncherVersion", GetParam().value);
    else
        plist_dict_remove_item(changed.get(), "CVLauncherVersion");
    writeAll(bundle() + QStringLiteral("/Contents/Info.plist"), changed.toXml());
    const QStringList iconsBefore = icons(bundle());
    const QDateTime modifiedBefore = QFileInfo(bundle()).lastModified();
    // Lets the clock move on, so that a rewrite can't end up with the same modification time and
    // pass for no change.
    QThread::msleep(5);
    Launchers::ensure(group);
    // Compares two truth values, so each case is checked in its own direction: an outdated bundle
    // must get other icon names, and a current one must keep the names it has. The next line does
    // the same with the folder's time.
    EXPECT_EQ(icons(bundle()) != iconsBefore, GetParam().rewritten);
    EXPECT_EQ(QFileInfo(bundle()).lastModified() != modifiedBefore, GetParam().rewritten);
    // Holds for all four cases, whether the bundle was rewritten or was current from the start.
    EXPECT_EQ(Launchers::installedVersion(bundle()), 2);
}

INSTANTIATE_TEST_SUITE_P(Versions, EnsureByVersion,
                         ::testing::Values(VersionCase{"One", Plist::integer(1), true},
                                           VersionCase{"Missing", Plist(), true},
                                           VersionCase{"Text", Plist::string(QStringLiteral("2")),
                                                       true},
                                           VersionCase{"Current", Plist::integer(2), false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(LaunchersTest, EnsureWritesAMissingBundleAndNewGroup) {
    Launchers::ensure(group);
    Launchers::ensureNewGroup();
    EXPECT_EQ(Launchers::installedVersion(bundle()), 2);
    const Plist plus = info(Launchers::newGroupURL());
    // The New Group launcher stands for no group, so the key has to be absent rather than empty.
    EXPECT_EQ(PlistNode::member(plus.get(), "CVGroupID"), nullptr);
    EXPECT_EQ(PlistNode::string(PlistNode::member(plus.get(), "CVAction")), QStringLiteral("new"));
}

// A launcher as the desktop lists it: its entry's bytes (HOME and ICON as in expandEntry) and
// its picture, the icon drawn at 256 px.
struct DesktopAppCase {
    const char* name;
    // Does the writing under test and hands back the path of the bundle, which the test needs to
    // fill in the expected entry and to find the picture.
    std::function<QString(const AppGroup&)> write; // returns the bundle
    // Also the name of the entry's file, with .desktop added.
    QString bundleID;
    QByteArray entry;
    std::function<QImage(const AppGroup&)> picture;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const DesktopAppCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class LauncherAsDesktopApp : public LaunchersTest,
                             public ::testing::WithParamInterface<DesktopAppCase> {};

TEST_P(LauncherAsDesktopApp, IsListedWithItsPictureAndStartsLikeADockClick) {
    // Has to come first: the icon's name is chosen during the write, and expandEntry reads it from
    // the finished bundle to replace ICON.
    const QString written = GetParam().write(group);
    EXPECT_EQ(registeredEntry(GetParam().bundleID), expandEntry(GetParam().entry, written));
    const QImage picture(pictureOf(written));
    EXPECT_EQ(picture.size(), QSize(256, 256));
    // Both sides are brought to one pixel format, since an image loaded from a PNG and one fresh
    // from the renderer needn't have the same format, and QImage's comparison takes the format
    // into account.
    EXPECT_EQ(asRgba(picture), asRgba(GetParam().picture(group)));
    // The very image the ICNS holds at that size.
    const auto inIcns =
        IcnsFile::decodeImages(readAll(written + QStringLiteral("/Contents/Resources/") +
                                       iconFileOf(written) + QStringLiteral(".icns")));
    ASSERT_TRUE(inIcns);
    // Position 4 among the decoded images has to be the one of 256 px.
    EXPECT_EQ(asRgba(inIcns->at(4)), asRgba(picture));
    EXPECT_TRUE(CodeSigning::verify(written));
    // Exactly one entry may be there, so a case that writes more than one launcher must remove the
    // others' entries itself.
    EXPECT_EQ(launcherEntries(), QStringList({GetParam().bundleID + QStringLiteral(".desktop")}));
}

INSTANTIATE_TEST_SUITE_P(
    LaunchersTest, LauncherAsDesktopApp,
    ::testing::Values(
        DesktopAppCase{
            "Group",
            [](const AppGroup& group) {
                Launchers::write(group);
                return GroupNames::launcherPath(group.name);
            },
            QStringLiteral("com.qorm.corvella.group.1a2b3c4d"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=video\n"
            "Comment=Open the group video\n"
            "Icon=HOME/Applications/Corvella/Groups/video.app/Contents/Resources/ICON.png\n"
            "Exec=HOME/Applications/Corvella/Groups/video.app/Contents/MacOS/CorvellaLauncher %F\n"
            "Path=HOME/Applications/Corvella/Groups/video.app\n"
            "Categories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/video.app\n",
            [](const AppGroup& group) { return IconRenderer::groupIcon(group.apps, 256); }},
        DesktopAppCase{
            "NewGroup",
            [](const AppGroup&) {
                Launchers::writeNewGroup();
                return Launchers::newGroupURL();
            },
            QStringLiteral("com.qorm.corvella.newgroup"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=New Group\n"
            "Comment=Create a new group\n"
            "Icon=HOME/Applications/Corvella/New Group.app/Contents/Resources/ICON.png\n"
            "Exec=\"HOME/Applications/Corvella/New Group.app/Contents/MacOS/CorvellaLauncher\" "
            "%F\n"
            "Path=HOME/Applications/Corvella/New Group.app\n"
            "Categories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/New Group.app\n",
            [](const AppGroup&) { return IconRenderer::plusIcon(256); }},
        DesktopAppCase{
            "NameMarkedGroupInABatch",
            [](const AppGroup& group) {
                // The mark has to be stored before the launcher is written, because it goes into
                // the bundle's file name and into the entry's Name. The Comment keeps the plain
                // group name.
                NameMark::store(QStringLiteral("★ "));
                AppGroup marked = group;
                marked.name = QStringLiteral("a\\b \"c\"");
                Launchers::writeAll({marked});
                // Drops the entry of the New Group launcher, since the test expects the marked
                // group's entry to be the single one in the folder.
                QFile::remove(applicationsFolder() +
                              QStringLiteral("/com.qorm.corvella.newgroup.desktop"));
                return GroupNames::launcherPath(marked.name);
            },
            QStringLiteral("com.qorm.corvella.group.1a2b3c4d"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=★ a\\\\b \"c\"\n"
            "Comment=Open the group a\\\\b \"c\"\n"
            "Icon=HOME/Applications/Corvella/Groups/★ a\\\\b "
            "\"c\".app/Contents/Resources/ICON.png\n"
            "Exec=\"HOME/Applications/Corvella/Groups/★ a\\\\\\\\b "
            "\\\\\"c\\\\\".app/Contents/MacOS/"
            "CorvellaLauncher\" %F\n"
            "Path=HOME/Applications/Corvella/Groups/★ a\\\\b \"c\".app\n"
            "Categories=Utility;\n"
            "X-Corvella-Bundle=HOME/Applications/Corvella/Groups/★ a\\\\b \"c\".app\n",
            [](const AppGroup& group) { return IconRenderer::groupIcon(group.apps, 256); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LaunchersTest, TheMainProgramStaysOutOfTheAppListBesideItsLaunchers) {
    Launchers::write(group);
    LaunchServices::registerBundle(kBundle);
    const QByteArray entry = registeredEntry(QStringLiteral("com.qorm.corvella"));
    // Compares the beginning as one piece, so the order of the keys counts too. The path is
    // expected without quotes, so the folder of the test bundle must have no space or other
    // character that needs quoting in Exec.
    EXPECT_TRUE(
        entry.startsWith("[Desktop Entry]\nType=Application\nName=Corvella\nNoDisplay=true\n"
                         "Exec=" +
                         QFile::encodeName(kBundle) + "/Contents/MacOS/Corvella %U\n"))
        << entry.data();
    EXPECT_FALSE(entry.contains("Comment=")) << entry.data();
    EXPECT_FALSE(entry.contains("Icon=")) << entry.data();
    // Hiding is limited to the main program; the group's launcher, registered in the same folder,
    // stays visible.
    EXPECT_FALSE(registeredEntry(GroupNames::bundleID(group.id)).contains("NoDisplay"));
}

TEST_F(LaunchersTest, EnsureRepairsASealedBundleWithoutItsPicture) {
    // A launcher written before its icon had a PNG beside it, sealed as it is.
    Launchers::write(group);
    // Taking a file away breaks the seal, which would be a reason for repair by itself. Signing
    // again and verifying leaves the absent picture as the one thing wrong with the bundle.
    ASSERT_TRUE(QFile::remove(pictureOf(bundle())));
    ASSERT_TRUE(Launchers::sign(bundle(), GroupNames::bundleID(group.id)));
    ASSERT_TRUE(CodeSigning::verify(bundle()));

    Launchers::ensure(group);
    EXPECT_EQ(QImage(pictureOf(bundle())).size(), QSize(256, 256));
    // The entry must name the new picture's path. The line breaks on both sides make it a match of
    // the whole line.
    EXPECT_TRUE(registeredEntry(GroupNames::bundleID(group.id))
                    .contains("\nIcon=" + pictureOf(bundle()).toUtf8() + "\n"));
    EXPECT_TRUE(CodeSigning::verify(bundle()));
}

TEST_F(LaunchersTest, RenameKeepsTheOneEntryOfTheGroup) {
    Launchers::write(group);
    // Kept before the name changes, since bundle() follows the group's name from then on.
    const QString oldBundle = bundle();
    group.name = QStringLiteral("Clips");
    Launchers::relocate(oldBundle, group);
    // The entry is named after the group's id, not its name, so the rename has to overwrite the
    // same file instead of adding a second one.
    EXPECT_EQ(launcherEntries(),
              QStringList({QStringLiteral("com.qorm.corvella.group.1a2b3c4d.desktop")}));
    const QByteArray entry = registeredEntry(GroupNames::bundleID(group.id));
    EXPECT_TRUE(entry.contains("\nName=Clips\nComment=Open the group Clips\n")) << entry.data();
    EXPECT_TRUE(entry.contains("\nIcon=" + pictureOf(bundle()).toUtf8() + "\n")) << entry.data();
    // Looks at the whole entry, so an old path left in Exec, Path or X-Corvella-Bundle would be
    // noticed too.
    EXPECT_FALSE(entry.contains("video")) << entry.data();
}

TEST_F(LaunchersTest, LetterCaseRenameGoesThroughATemporaryName) {
    Launchers::write(group);
    const QString oldBundle = bundle();
    // Watches the name in between, which is built from the group's id. Where a file system ignores
    // letter case, video.app and Video.app are the same folder, so the new name would seem to be
    // taken already by the bundle being renamed.
    WriteWatch temporary(Paths::groups() + QStringLiteral("/.cv-rename-1a2b3c4d.app"));
    group.name = QStringLiteral("Video");
    Launchers::relocate(oldBundle, group);
    EXPECT_EQ(temporary.takeCount(), 1);
    // Hidden folders are listed as well, so a temporary folder left behind would show up beside
    // Video.app.
    EXPECT_EQ(QDir(Paths::groups()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Video.app")}));
    EXPECT_EQ(PlistNode::string(PlistNode::member(info(bundle()).get(), "CFBundleName")),
              QStringLiteral("Video"));
    EXPECT_TRUE(CodeSigning::verify(bundle()));
}

TEST_F(LaunchersTest, RenameOntoAnExistingBundleReplacesIt) {
    Launchers::write(group);
    // Creates a folder with the new name that holds a file no launcher has. If the old contents
    // were merged with the new ones instead of replaced, that file would survive.
    writeAll(Paths::groups() + QStringLiteral("/Clips.app/Contents/stray"), "in the way");
    const QString oldBundle = bundle();
    group.name = QStringLiteral("Clips");
    Launchers::relocate(oldBundle, group);
    EXPECT_FALSE(QFileInfo::exists(oldBundle));
    EXPECT_FALSE(QFileInfo::exists(bundle() + QStringLiteral("/Contents/stray")));
    EXPECT_EQ(Launchers::installedVersion(bundle()), 2);
}

TEST_F(LaunchersTest, RelocateOfAMissingOldBundleWritesTheNewOne) {
    group.name = QStringLiteral("Clips");
    // No bundle was ever written here, so there is nothing to move and the launcher has to be made
    // from the group alone.
    Launchers::relocate(Paths::groups() + QStringLiteral("/Gone.app"), group);
    EXPECT_EQ(Launchers::installedVersion(bundle()), 2);
}

TEST_F(LaunchersTest, TrashMovesTheBundleAwayAndUnregistersIt) {
    Launchers::trash(group); // nothing there: nothing happens
    Launchers::write(group);
    Launchers::trash(group);
    // The bundle, its entry and the copy in the trash are checked separately, because a bundle
    // that was simply deleted would pass the first two checks.
    EXPECT_FALSE(QFileInfo::exists(bundle()));
    EXPECT_FALSE(QFileInfo::exists(desktopEntry(GroupNames::bundleID(group.id))));
    EXPECT_EQ(launcherEntries(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(
        home.file(QStringLiteral(".local/share/Trash/files/video.app/Contents/PkgInfo"))));
}

TEST_F(LaunchersTest, RootOverrideWritesBelowItAndRegistersNothing) {
    // Moves the launchers' folder below the given one. In this state launchers are written in full
    // but stay unknown to the desktop.
    Paths::setRootOverride(home.file(QStringLiteral("sandbox/Apps")));
    Launchers::write(group);
    Launchers::writeNewGroup();
    // Lifted before the checks, which is possible because they spell out the sandbox paths instead
    // of calling bundle().
    Paths::setRootOverride(std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(
        home.file(QStringLiteral("sandbox/Apps/Groups/video.app/Contents/Info.plist"))));
    EXPECT_TRUE(QFileInfo::exists(
        home.file(QStringLiteral("sandbox/Apps/New Group.app/Contents/Info.plist"))));
    // Not even the folder for entries may be created, which says more than finding no launcher
    // entry in it.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral(".local/share/applications"))));
}

// A copy of the main bundle with the given codesign tool (or none), for signing failures.
QString bundleWithCodesign(const TempHome& home, const QString& tool) {
    // The name is fixed and QFile::copy doesn't overwrite, so a caller that wants a second copy
    // with another tool must remove the first one before.
    const QString copy = home.file(QStringLiteral("Copy.app"));
    QDir().mkpath(copy + QStringLiteral("/Contents/MacOS"));
    QFile::copy(kBundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher"),
                copy + QStringLiteral("/Contents/MacOS/CorvellaLauncher"));
    // An empty tool leaves out the Helpers folder altogether, which stands for a bundle without
    // codesign.
    if (!tool.isEmpty()) {
        QDir().mkpath(copy + QStringLiteral("/Contents/Helpers"));
        QFile::copy(tool, copy + QStringLiteral("/Contents/Helpers/codesign"));
    }
    // No file is created at this path. It serves to tell AppBundle which bundle the program
    // belongs to.
    return copy + QStringLiteral("/Contents/MacOS/Corvella");
}

// The codesign tool of the copy records the first word of each run's arguments ("--force" to
// sign, "--verify") and hands the run to the real tool.
class SealLedgerTest : public LaunchersTest {
  protected:
    // The base class comes first, because it sets the main executable that the last line here
    // replaces with the copy.
    void SetUp() override {
        LaunchersTest::SetUp();
        const QString script = home.file(QStringLiteral("counting-codesign"));
        // The script appends the first argument as a line of its own, then uses exec to become the
        // real tool with the arguments unchanged. The caller thus gets the real output and exit
        // status, and signing and verifying work as usual.
        writeAll(script, "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(runsFile) +
                             "'\nexec '" CORVELLA_TEST_BUNDLE
                             "/Contents/Helpers/codesign' \"$@\"\n");
        // The script must be executable before it is copied, as QFile::copy carries the
        // permissions over to the bundle's Helpers folder.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        AppBundle::setMainExecutable(bundleWithCodesign(home, script));
    }

    // The tool's runs since the last call.
    QList<QByteArray> runs() {
        // Trimming removes the line break after the last run, which would otherwise yield an empty
        // element when the text is split.
        const QByteArray text = readAll(runsFile).trimmed();
        QFile::remove(runsFile);
        // Splitting an empty text would give a list with one empty element, so the case of no runs
        // is handled apart.
        return text.isEmpty() ? QList<QByteArray>() : text.split('\n');
    }

    // Members of the base class are constructed first, so home already exists here and the path is
    // ready when SetUp writes it into the script.
    const QString runsFile = home.file(QStringLiteral("codesign-runs"));
};

TEST_F(SealLedgerTest, SparesVerifyingUntilAPieceOfTheBundleChanges) {
    using Runs = QList<QByteArray>;
    SealLedger ledger(SealLedger::defaultPath());
    // The seal the tool has just made is not verified again.
    Launchers::ensure(group, &ledger);
    // The bundle is missing, so it is written and signed. One run means that the new seal went
    // into the ledger without a verification.
    EXPECT_EQ(runs(), Runs{"--force"});
    Launchers::ensure(group, &ledger);
    EXPECT_EQ(runs(), Runs());
    ASSERT_TRUE(ledger.save());

    // Read again, as at the next start; a piece written again with the same bytes is verified
    // once more, since only the tool can tell.
    const QString icon =
        *PlistNode::string(PlistNode::member(info(bundle()).get(), "CFBundleIconFile"));
    // These are the files whose change the ledger has to notice: the property list, the program,
    // both pictures and the seal itself. Each gets its own round, so a failure names the piece.
    for (const QString& piece :
         {QStringLiteral("Info.plist"), QStringLiteral("MacOS/CorvellaLauncher"),
          QStringLiteral("Resources/") + icon + QStringLiteral(".icns"),
          QStringLiteral("Resources/") + icon + QStringLiteral(".png"),
          QStringLiteral("_CodeSignature/CodeResources")}) {
        // Reads the ledger saved at the end of the previous round, so the first ensure below tests
        // what was stored in the file and not what is still in memory.
        SealLedger next(SealLedger::defaultPath());
        Launchers::ensure(group, &next);
        EXPECT_EQ(runs(), Runs()) << piece.toStdString();
        const QString path = bundle() + QStringLiteral("/Contents/") + piece;
        const QByteArray bytes = readAll(path);
        // Since the bytes stay the same, the file's time is what can give the rewrite away, so the
        // clock has to move on first.
        QThread::msleep(5);
        writeAll(path, bytes);
        Launchers::ensure(group, &next);
        // The bytes are unchanged, so the verification succeeds and no --force follows. Saving
        // then records the new state for the next round.
        EXPECT_EQ(runs(), Runs{"--verify"}) << piece.toStdString();
        ASSERT_TRUE(next.save());
    }

    // A changed executable fails the seal: the bundle is written and signed again.
    writeAll(bundle() + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), "changed");
    SealLedger afterChange(SealLedger::defaultPath());
    Launchers::ensure(group, &afterChange);
    // The failed verification comes first, then the signing of the rewritten bundle. The extra
    // parentheses keep the preprocessor from taking the comma inside the braces as one between
    // macro arguments.
    EXPECT_EQ(runs(), (Runs{"--verify", "--force"}));
    EXPECT_EQ(readAll(bundle() + QStringLiteral("/Contents/MacOS/CorvellaLauncher")),
              readAll(kBundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher")));
    ASSERT_TRUE(afterChange.save());

    // A damaged or foreign ledger vouches for nothing.
    for (const QByteArray& damaged :
         {QByteArray("{\"format\": \"corvella-seal-ledger-1\", \"bun"), QByteArray("[1, 2]"),
          QByteArray("{\"format\": \"other\", \"bundles\": {}}")}) {
        // In turn: JSON that breaks off, valid JSON of the wrong type, and a ledger with another
        // format name. Each must be read without an exception and count as empty. The bundle
        // itself is intact, so one verification is enough and nothing is signed again.
        writeAll(SealLedger::defaultPath(), damaged);
        SealLedger read(SealLedger::defaultPath());
        Launchers::ensure(group, &read);
        EXPECT_EQ(runs(), Runs{"--verify"}) << damaged.toStdString();
    }
}

TEST_F(LaunchersTest, WriteSucceedsWithAMissingOrFailingCodesign) {
    for (const QString& tool : {QString(), QStringLiteral("/bin/false")}) {
        // Clears the copy from the previous round, where the file names would otherwise be taken
        // and QFile::copy would refuse to overwrite them.
        QDir(home.file(QStringLiteral("Copy.app"))).removeRecursively();
        AppBundle::setMainExecutable(bundleWithCodesign(home, tool));
        // Shows that signing does fail with this tool, so the successful write below isn't due to
        // a working codesign.
        EXPECT_FALSE(Launchers::sign(home.path(), QStringLiteral("x")));
        EXPECT_NO_THROW(Launchers::write(group));
        EXPECT_EQ(Launchers::installedVersion(bundle()), 2);
        // An unsigned launcher is accepted, but no signature folder may be left in it.
        EXPECT_FALSE(QFileInfo::exists(bundle() + QStringLiteral("/Contents/_CodeSignature")));
    }
}

TEST_F(LaunchersTest, FileSystemFailuresCarryTheSystemsReason) {
    // A plain file takes the place of a parent folder, so creating anything below it fails with
    // the system's “Not a directory”.
    writeAll(home.file(QStringLiteral("Applications/Corvella/Groups")),
             "a file where the folder goes");
    try {
        Launchers::write(group);
        FAIL() << "write into a file succeeded";
    } catch (const CVError& error) {
        // The message names the folder that was to be created, the bundle itself, and not the file
        // that stands in the way.
        EXPECT_EQ(error.message,
                  QStringLiteral("Couldn't create the folder “%1”: Not a directory").arg(bundle()));
    }
}

TEST_F(LaunchersTest, MissingLauncherProgramIsReported) {
    // Nothing is created at this path, so there is no launcher program to copy from beside it.
    AppBundle::setMainExecutable(home.file(QStringLiteral("Empty.app/Contents/MacOS/Corvella")));
    try {
        Launchers::writeNewGroup();
        FAIL() << "write without a launcher program succeeded";
    } catch (const CVError& error) {
        EXPECT_EQ(error.message,
                  QStringLiteral("Corvella's launcher is missing. Download Corvella again."));
    }
}

// Something that is not our bundle standing where a launcher goes: the link or file is replaced,
// and nothing is ever written through a link into what it points to.
struct Intruder {
    const char* name;
    // Begins with a slash when it isn't empty, as it is appended directly to the bundle's path.
    const char* where; // relative to the bundle; empty: the bundle itself
    bool link;         // a link to a foreign app's folder or file, else a plain file
    friend void PrintTo(const Intruder& c, std::ostream* out) { *out << c.name; }
};

class LauncherIntruders : public LaunchersTest, public ::testing::WithParamInterface<Intruder> {};

TEST_P(LauncherIntruders, AreReplacedWithoutTouchingWhatTheyPointTo) {
    // The foreign app holds three files with known texts, so that both a change to one of them and
    // an added file can be seen afterwards.
    const QString foreign = home.file(QStringLiteral("Applications/Other.app"));
    writeAll(foreign + QStringLiteral("/Contents/Info.plist"), "foreign info");
    writeAll(foreign + QStringLiteral("/Contents/MacOS/Other"), "foreign program");
    writeAll(foreign + QStringLiteral("/Contents/PkgInfo"), "foreign pkginfo");
    const QString where = QString::fromLatin1(GetParam().where);
    const QString intruder = bundle() + where;
    // The link leads to the counterpart in the foreign app. For /Contents/MacOS it points to
    // Other.app/Contents/MacOS, so a launcher program written through the link would land there.
    const QString target = where.isEmpty() ? foreign : foreign + where;
    // Creates just the folders above the intruder, so that its own place is still free for the
    // link or file.
    QDir().mkpath(QFileInfo(intruder).absolutePath());
    if (GetParam().link)
        ASSERT_TRUE(QFile::link(target, intruder));
    else
        writeAll(intruder, "in the way");

    Launchers::write(group);
    EXPECT_EQ(readAll(foreign + QStringLiteral("/Contents/Info.plist")), "foreign info");
    EXPECT_EQ(readAll(foreign + QStringLiteral("/Contents/MacOS/Other")), "foreign program");
    EXPECT_EQ(readAll(foreign + QStringLiteral("/Contents/PkgInfo")), "foreign pkginfo");
    // Info.plist, MacOS and PkgInfo are the three entries. A Resources or _CodeSignature folder
    // written through a link would raise the number.
    EXPECT_EQ(QDir(foreign + QStringLiteral("/Contents"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                  .size(),
              3);
    // The place must now hold a real file or folder. With the seal and the group's id below, this
    // shows that a complete launcher took over.
    EXPECT_FALSE(QFileInfo(intruder).isSymLink());
    EXPECT_TRUE(CodeSigning::verify(bundle()));
    EXPECT_EQ(PlistNode::string(PlistNode::member(info(bundle()).get(), "CVGroupID")), group.id);
}

INSTANTIATE_TEST_SUITE_P(
    Places, LauncherIntruders,
    ::testing::Values(Intruder{"BundleIsALinkToAnotherApp", "", true},
                      Intruder{"BundleIsAFile", "", false},
                      Intruder{"ContentsIsALink", "/Contents", true},
                      Intruder{"MacOSIsALink", "/Contents/MacOS", true},
                      Intruder{"InfoPlistIsALink", "/Contents/Info.plist", true},
                      Intruder{"PkgInfoIsALink", "/Contents/PkgInfo", true},
                      Intruder{"ResourcesIsAFile", "/Contents/Resources", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LaunchersTest, TrashTakesOnlyALinkOrOurOwnBundle) {
    const QString foreign = home.file(QStringLiteral("Applications/Other.app"));
    writeAll(foreign + QStringLiteral("/Contents/PkgInfo"), "APPL????");
    // No launcher has been written yet, so the folder that is to hold the link has to be made
    // first.
    QDir().mkpath(Paths::groups());
    ASSERT_TRUE(QFile::link(foreign, bundle()));
    Launchers::trash(group);
    EXPECT_FALSE(QFileInfo(bundle()).isSymLink());
    // The link went, and what it pointed to kept its contents.
    EXPECT_EQ(readAll(foreign + QStringLiteral("/Contents/PkgInfo")), "APPL????");

    // Someone else's app that happens to carry the group's file name stays where it is.
    Plist otherInfo = Plist::dictionary();
    // The identifier is what tells the two apart: the folder has the file name of the group's
    // launcher, but its CFBundleIdentifier isn't that of the group.
    PlistNode::setMember(otherInfo.get(), "CFBundleIdentifier",
                         Plist::string(QStringLiteral("org.example.other")));
    writeAll(bundle() + QStringLiteral("/Contents/Info.plist"), otherInfo.toXml());
    Launchers::trash(group);
    EXPECT_TRUE(QFileInfo::exists(bundle() + QStringLiteral("/Contents/Info.plist")));
}

TEST_F(LaunchersTest, TrashRemovesSandboxBundlesInsteadOfFillingTheTrash) {
    Paths::setRootOverride(home.file(QStringLiteral("sandbox/Apps")));
    Launchers::write(group);
    // Makes sure there is a bundle to remove; otherwise its absence at the end would prove
    // nothing.
    ASSERT_TRUE(QFileInfo::exists(bundle()));
    Launchers::trash(group);
    Paths::setRootOverride(std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("sandbox/Apps/Groups/video.app"))));
    // Passes when the trash has no files folder or has an empty one, since either means that the
    // bundle wasn't moved there.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral(".local/share/Trash/files"))) &&
                 !QDir(home.file(QStringLiteral(".local/share/Trash/files"))).isEmpty());
}

} // namespace

// The stand-in Dock reading hostile and real preferences: "Dock --list" shows what it would show
// and the file stays exactly as it was; the Dock itself stays up on such files.
#include "DockSession.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace DockSession;

// GoogleTest prints a parameter through an unqualified PrintTo call, which finds this overload
// because the case structs live in the same namespace. The constraint admits only types with a
// name member, so plain const char* parameters keep GoogleTest's own printer.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The Preferences folder's names and each file's bytes.
std::map<QString, QByteArray> preferencesFolder(const TempHome& home) {
    // Keyed by name so that one comparison catches a changed byte, an added file and a removed
    // one. Hidden and system entries are listed too, so a leftover dot file also makes the maps
    // differ. Subfolders are neither listed nor entered.
    std::map<QString, QByteArray> files;
    const QDir folder(home.file(QStringLiteral("Library/Preferences")));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = readAll(folder.filePath(name));
    return files;
}

// One preferences file and the listing it must give. The two vectors come last and default to
// empty, so a case that needs nothing on disk can stop after its expected lines.
struct ListCase {
    const char* name;
    // The file's bytes; "$HOME" stands for the temporary home. Null: no file.
    const char* file;
    // Expected output, "$HOME" as above.
    const char* lines;
    // Folders made in the home first.
    std::vector<const char*> bundles = {};
    // Empty files made in the home first.
    std::vector<const char*> files = {};
};

class DockList : public ::testing::TestWithParam<ListCase> {};

// The home is filled first and the snapshot taken last before the run, so a difference afterwards
// comes from the program and not from the setup.
TEST_P(DockList, ListsTheTilesAndLeavesTheFileAsItWas) {
    TempHome home;
    const ListCase& c = GetParam();
    // The home's path is known only at run time, while the cases are compile-time literals, so
    // each text is expanded here. Decoding as UTF-8 keeps names such as "Folder ✓" intact.
    const auto expand = [&home](const char* text) {
        return QString::fromUtf8(text).replace(QStringLiteral("$HOME"), home.path());
    };
    // An empty folder is all these cases need for an "app" or "folder" row. Failing here stops the
    // test at once; otherwise the row would come out as "missing" and hide the real cause.
    for (const char* bundle : c.bundles)
        ASSERT_TRUE(QDir().mkpath(expand(bundle)));
    for (const char* file : c.files)
        writeAll(expand(file), {});
    // Made even when the case has no file, so MissingFile runs against an existing, empty folder
    // and a file created there by the program would show up.
    QDir().mkpath(home.file(QStringLiteral("Library/Preferences")));
    // Null and "" are different cases: null writes nothing, while "" writes a file of zero bytes.
    if (c.file)
        writeAll(prefsFile(home), expand(c.file).toUtf8());
    const auto before = preferencesFolder(home);

    // The empty display takes DISPLAY out of the environment, so the listing has to work with no X
    // server to talk to.
    const Finished listed = run(kDock, {QStringLiteral("--list")}, environment(home, {}));
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, expand(c.lines));
    EXPECT_EQ(preferencesFolder(home), before);
}

// These macros join adjacent string literals, so a whole property list becomes one constant that
// fits a const char* field. Their arguments must therefore be literals, not variables.
#define TILES(...)                                                                                 \
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" __VA_ARGS__ "</dict></plist>"
#define APPS(...) "<key>persistent-apps</key><array>" __VA_ARGS__ "</array>"
// The url and label go in as they are, so a character such as & has to be written already escaped,
// unlike with fileTile(), which escapes its arguments.
#define TILE(url, label)                                                                           \
    "<dict><key>tile-type</key><string>file-tile</string><key>tile-data</key><dict>"               \
    "<key>file-label</key><string>" label "</string><key>file-data</key><dict>"                    \
    "<key>_CFURLString</key><string>" url "</string></dict></dict></dict>"

// An expected line is kind, label and location with tabs between. Files without a usable
// persistent-apps array give no lines but still exit with 0. Array entries that are not
// dictionaries are skipped, while a dictionary without usable tile data gives a bare "other" row.
// An empty label falls back to the file name without its ending, so notes.txt shows as "notes".
// Tabs, newlines and backslashes are escaped to keep one tile per line: %09 in the URL is a real
// tab in the folder's name and a backslash followed by t in the output.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DockList,
    ::testing::Values(
        ListCase{"MissingFile", nullptr, ""}, ListCase{"EmptyFile", "", ""},
        ListCase{"NotAPlist", "tiles: Mail, Safari\n", ""},
        ListCase{"DamagedBinary", "bplist00\xd1\x01\x02_\x10\x0fpersistent-apps\xa1", ""},
        ListCase{"TopValueArray",
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" TILE(
                     "file:///Applications/Mail.app/", "Mail") "</array></plist>",
                 ""},
        ListCase{"AppsNotAnArray", TILES("<key>persistent-apps</key><string>Mail</string>"), ""},
        ListCase{"AppsHoldStrings",
                 TILES(APPS("<string>file:///Applications/Mail.app/</string><integer>3</integer>")),
                 ""},
        ListCase{"TilesWithoutTileData",
                 TILES(APPS("<dict><key>tile-type</key><string>file-tile</string></dict>"
                            "<dict><key>tile-data</key><string>Mail</string></dict>")),
                 "other\t\t\nother\t\t\n"},
        ListCase{"NotAFileURL", TILES(APPS(TILE("https://example.com/Mail.app/", "Web"))),
                 "other\tWeb\thttps://example.com/Mail.app/\n"},
        ListCase{"RelativePath",
                 TILES(APPS(TILE("Applications/Mail.app", "Rel") TILE("file:Mail.app", "Rel2"))),
                 "other\tRel\tApplications/Mail.app\nother\tRel2\tfile:Mail.app\n"},
        ListCase{"NonExistentPath", TILES(APPS(TILE("file:///nowhere/Gone.app/", "Gone"))),
                 "missing\tGone\t/nowhere/Gone.app\n"},
        ListCase{
            "OddCharacters",
            TILES(APPS(TILE("file://$HOME/Apps/Tab%09and%0Aline%20%C3%A9%5C.app/", "")
                           TILE("file://$HOME/Apps/../Apps/Folder%20%E2%9C%93/", "Folder\tlabel"))),
            "app\tTab\\tand\\nline é\\\\\t$HOME/Apps/Tab\\tand\\nline é\\\\.app\n"
            "folder\tFolder\\tlabel\t$HOME/Apps/Folder ✓\n",
            {"$HOME/Apps/Tab\tand\nline é\\.app", "$HOME/Apps/Folder ✓"}},
        ListCase{"Spacers",
                 TILES(APPS("<dict><key>tile-type</key><string>spacer-tile</string></dict>"
                            "<dict><key>tile-type</key><string>small-spacer-tile</string></dict>"
                            "<dict><key>tile-type</key><string>flex-spacer-tile</string>"
                            "<key>tile-data</key><dict/></dict>")),
                 "spacer\t\t\nspacer\t\t\nspacer\t\t\n"},
        ListCase{"KindsAndLabels",
                 TILES(APPS(TILE("file://$HOME/A.app/", "") TILE("file://$HOME/notes.txt", "")
                                TILE("/nowhere/Plain.app", "Plain"))),
                 "app\tA\t$HOME/A.app\nother\tnotes\t$HOME/notes.txt\nmissing\tPlain\t/nowhere/"
                 "Plain.app\n",
                 {"$HOME/A.app"},
                 {"$HOME/notes.txt"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The keys are raw property list XML placed beside an empty tile array, and expected is the
// complete output of --settings.
struct SettingsCase {
    const char* name;
    const char* keys;
    const char* expected;
};

class DockSettingsList : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(DockSettingsList, SizesStayInTheDocksRange) {
    TempHome home;
    writeAll(prefsFile(home), prefs({}, GetParam().keys));
    // Read back from disk, so the later comparison is with exactly what the program was given.
    const QByteArray bytes = readAll(prefsFile(home));
    const Finished shown = run(kDock, {QStringLiteral("--settings")}, environment(home, {}));
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.out, QString::fromUtf8(GetParam().expected));
    EXPECT_EQ(readAll(prefsFile(home)), bytes);
}

// Out-of-range numbers are clamped: a tilesize of 1e300 gives 128 and -40 gives 16. A value of the
// wrong type is not converted but replaced by the default, so the string "64" gives 48, and the
// unknown orientation "top" gives bottom. The integer 1 does count as true for autohide, and a
// largesize of 72.4 is shown as 72.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DockSettingsList,
    ::testing::Values(
        SettingsCase{
            "Defaults", "",
            "tilesize 48\nlargesize 128\norientation bottom\nautohide 0\nmagnification 0\n"},
        SettingsCase{
            "Huge",
            "<key>tilesize</key><real>1e300</real><key>largesize</key><integer>"
            "99999999</integer><key>orientation</key><string>left</string>",
            "tilesize 128\nlargesize 128\norientation left\nautohide 0\nmagnification 0\n"},
        SettingsCase{
            "Negative",
            "<key>tilesize</key><integer>-40</integer><key>orientation</key>"
            "<string>right</string><key>autohide</key><integer>1</integer>",
            "tilesize 16\nlargesize 128\norientation right\nautohide 1\nmagnification 0\n"},
        SettingsCase{
            "Strings",
            "<key>tilesize</key><string>64</string><key>orientation</key>"
            "<string>top</string><key>magnification</key><true/>"
            "<key>largesize</key><real>72.4</real>",
            "tilesize 48\nlargesize 72\norientation bottom\nautohide 0\nmagnification 1\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The parameter is a bare file name that picks both the input, with .plist added, and its expected
// listing, with .txt added.
class RealDockFile : public ::testing::TestWithParam<const char*> {};

TEST_P(RealDockFile, ListsEveryTileAndLeavesTheFileAsItWas) {
    TempHome home;
    const QString name = QString::fromUtf8(GetParam());
    const QByteArray bytes =
        readAll(QStringLiteral(CORVELLA_TEST_DATA "/realworld/") + name + QStringLiteral(".plist"));
    // With no bytes the rest would only test an empty file, so an absent or empty sample stops the
    // test here.
    ASSERT_FALSE(bytes.isEmpty());
    writeAll(prefsFile(home), bytes);
    const Finished listed = run(kDock, {QStringLiteral("--list")}, environment(home, {}));
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.out, QString::fromUtf8(readAll(QStringLiteral(CORVELLA_DOCK_LIST_DATA "/") +
                                                    name + QStringLiteral(".txt"))));
    EXPECT_EQ(readAll(prefsFile(home)), bytes);
}

INSTANTIATE_TEST_SUITE_P(RealWorld, RealDockFile,
                         ::testing::Values("dock-binary-1", "dock-binary-2", "dock-export-1",
                                           "dock-export-2", "dock-export-3", "dock-export-4",
                                           "dock-export-5"),
                         [](const auto& test) {
                             // GoogleTest allows no dashes in test names, so "dock-binary-1"
                             // becomes "dockbinary1". Names must stay different from each other
                             // once the dashes are gone.
                             QString name = QString::fromUtf8(test.param);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

// The Dock itself on a damaged, an odd and a real file, under a real X server.
class DockOnFile : public ::testing::TestWithParam<ListCase> {};

// Checks a full life of the Dock: it starts, shows a window, keeps running, and ends in an orderly
// way when asked.
TEST_P(DockOnFile, StaysUpAndLeavesTheFileAsItWas) {
    XvfbServer server;
    // A machine without Xvfb skips the test instead of failing it.
    if (!server.running())
        GTEST_SKIP() << "Xvfb is not available";
    XServerView view(server.display());
    ASSERT_TRUE(view.connected());
    TempHome home;
    // Written byte for byte with no "$HOME" expansion, so bytes that are not valid UTF-8 reach the
    // disk unchanged.
    const QByteArray bytes = QByteArray(GetParam().file);
    writeAll(prefsFile(home), bytes);
    const auto before = preferencesFolder(home);

    // Declared after the server, view and home, so it is destroyed before them. If an assertion
    // returns early, QProcess's destructor kills the Dock while its display and home still exist.
    QProcess dock;
    dock.setProcessEnvironment(environment(home, server.display()));
    dock.start(kDock, {});
    ASSERT_TRUE(dock.waitForStarted(5000));
    EXPECT_TRUE(waitFor([&] { return view.windowOf(dock.processId()).has_value(); }));
    // False means the process was still running after one more second, which catches a Dock that
    // shows its window and then dies.
    EXPECT_FALSE(dock.waitForFinished(1000)) << dock.readAllStandardError().toStdString();
    ASSERT_TRUE(terminate(dock)) << dock.readAllStandardError().toStdString();
    EXPECT_TRUE(dock.waitForFinished(5000));
    // A process ended by an unhandled SIGTERM is reported as CrashExit, so the Dock must catch the
    // signal and return 0 itself.
    EXPECT_EQ(dock.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dock.exitCode(), 0);
    // Compared only after the exit, so anything written during shutdown counts too.
    EXPECT_EQ(preferencesFolder(home), before);
}

// OddTiles puts several oddities into one file: a string and an empty dictionary as tiles, a web
// address, a missing app and a hugely negative tilesize.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DockOnFile,
    ::testing::Values(
        ListCase{"DamagedBinary", "bplist00\xd1\x01\x02_\x10\x0fpersistent-apps\xa1", ""},
        ListCase{"NotAPlist", "tiles: Mail, Safari\n", ""},
        ListCase{"OddTiles",
                 TILES(APPS("<string>x</string><dict/>" TILE("https://example.com/", "W") TILE(
                     "file:///nowhere/Gone.app/", "Gone")) "<key>tilesize</key><real>-1e300</real>"
                                                           "<key>magnification</key><true/>"),
                 ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DockOnRealFile, StaysUpAndLeavesTheFileAsItWas) {
    XvfbServer server;
    if (!server.running())
        GTEST_SKIP() << "Xvfb is not available";
    XServerView view(server.display());
    ASSERT_TRUE(view.connected());
    // Both samples share one X server, but each gets a new home and process. The window is looked
    // up by process id, so one round cannot mistake the other's window for its own.
    for (const char* name : {"dock-binary-1", "dock-export-3"}) {
        TempHome home;
        const QByteArray bytes = readAll(QStringLiteral(CORVELLA_TEST_DATA "/realworld/") +
                                         QString::fromUtf8(name) + QStringLiteral(".plist"));
        writeAll(prefsFile(home), bytes);
        QProcess dock;
        dock.setProcessEnvironment(environment(home, server.display()));
        dock.start(kDock, {});
        ASSERT_TRUE(dock.waitForStarted(5000));
        EXPECT_TRUE(waitFor([&] { return view.windowOf(dock.processId()).has_value(); })) << name;
        EXPECT_FALSE(dock.waitForFinished(1000)) << name;
        ASSERT_TRUE(terminate(dock)) << dock.readAllStandardError().toStdString();
        EXPECT_TRUE(dock.waitForFinished(5000));
        EXPECT_EQ(dock.exitCode(), 0) << name;
        EXPECT_EQ(readAll(prefsFile(home)), bytes) << name;
    }
}

} // namespace

/*
 * Checks how the program reads and edits the Dock's preferences file, mostly by writing a file,
 * calling DockPrefs or MacDock, and reading the result back through the same code. The cases cover
 * inserting, updating and removing tiles, listing the user's apps, and reading settings with their
 * defaults. Where the number of writes matters, a WriteWatch is set up after the file is prepared.
 * Files that are damaged, cannot be carried intact or are not regular files have cases of their
 * own, which look at the raw bytes and at the copies set aside.
 */
#include "dock/DockPrefs.h"
#include "dock/MacDock.h"
#include "platform/HostilePlists.h"
#include "platform/PreferencesDomain.h"
#include "support/TempHome.h"
#include "support/WriteWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QString dockFile() {
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.apple.dock.plist");
}

// Lists the identifiers in tile order from a fresh call to DockPrefs::tiles. An element without
// one shows as "-", so it still counts and keeps its position in the comparisons.
QStringList bundleIDs() {
    QStringList ids;
    const Plist tiles = DockPrefs::tiles();
    for (uint32_t i = 0; i < plist_array_get_size(tiles.get()); ++i)
        ids.append(DockPrefs::bundleID(plist_array_get_item(tiles.get(), i))
                       .value_or(QStringLiteral("-")));
    return ids;
}

// Writes a Dock preferences file whose "persistent-apps" holds the given tiles.
void writeDock(std::initializer_list<Plist> tiles, const char* extraKey = nullptr,
               Plist extra = {}) {
    Plist root = Plist::dictionary();
    Plist array = Plist::array();
    // The elements of an initializer_list are const and cannot be moved from, so each tile is
    // copied and the copy is released to the array, which then owns it.
    for (const Plist& tile : tiles)
        plist_array_append_item(array.get(), Plist(tile).release());
    PlistNode::setMember(root.get(), "persistent-apps", std::move(array));
    if (extraKey)
        PlistNode::setMember(root.get(), extraKey, std::move(extra));
    writeAll(dockFile(), root.toBinary());
}

// The label is the fixed "L", so a test that sees "L" knows it came from the tile, and one that
// needs another label has to set it.
Plist tile(const QString& path, const QString& id) {
    return DockPrefs::makeTile(path, QStringLiteral("L"), id);
}

// gtest makes a new fixture for each test, so each has its own temporary home and no Dock file
// from the test before.
class DockPrefsTest : public ::testing::Test {
  protected:
    TempHome home;
};

TEST_F(DockPrefsTest, MakeTileHasExactlyTheRecordedKeys) {
    // The star and the space show the difference between the two fields: the location is
    // percent-encoded (U+2605 becomes %E2%98%85, the space %20) and gets a closing slash, while
    // the label keeps its plain UTF-8.
    const Plist made = DockPrefs::makeTile(
        QStringLiteral("/Users/u/Applications/Corvella/Groups/\u2605 Video.app"),
        QStringLiteral("\u2605 Video"), QStringLiteral("com.qorm.corvella.group.1a2b3c4d"));
    const QByteArray xml = made.toXml();
    // The fragment runs from the tile's opening tag to its closing one, so an additional, missing
    // or reordered key breaks the match. Only the XML header and the outer plist element are left
    // open.
    const QByteArray expected =
        "<dict>\n\t<key>tile-type</key>\n\t<string>file-tile</string>\n\t<key>tile-data</"
        "key>\n\t<dict>\n"
        "\t\t<key>file-data</key>\n\t\t<dict>\n\t\t\t<key>_CFURLString</key>\n"
        "\t\t\t<string>file:///Users/u/Applications/Corvella/Groups/%E2%98%85%20Video.app/</"
        "string>\n"
        "\t\t\t<key>_CFURLStringType</key>\n\t\t\t<integer>15</integer>\n\t\t</dict>\n"
        "\t\t<key>file-label</key>\n\t\t<string>\xe2\x98\x85 Video</string>\n"
        "\t\t<key>file-type</key>\n\t\t<integer>41</integer>\n"
        "\t\t<key>bundle-identifier</key>\n\t\t<string>com.qorm.corvella.group.1a2b3c4d</"
        "string>\n\t</dict>\n</dict>";
    EXPECT_TRUE(xml.contains(expected)) << xml.toStdString();
}

TEST_F(DockPrefsTest, InsertMovesDuplicatesToOneTileInFrontOfBefore) {
    writeDock({tile(QStringLiteral("/A.app"), QStringLiteral("a")),
               tile(QStringLiteral("/G.app"), QStringLiteral("g")),
               tile(QStringLiteral("/P.app"), QStringLiteral("plus")),
               tile(QStringLiteral("/G.app"), QStringLiteral("g"))});
    // Created after writeDock, so that preparing the file is not counted as a write.
    WriteWatch writes(dockFile());
    // The tiles are a, g, plus, g. Both old g tiles have to go and one new one has to stand before
    // plus, which gives a, g, plus.
    DockPrefs::insert(QStringLiteral("/G2.app"), QStringLiteral("G"), QStringLiteral("g"),
                      QStringLiteral("plus"));
    EXPECT_EQ(bundleIDs(),
              QStringList({QStringLiteral("a"), QStringLiteral("g"), QStringLiteral("plus")}));
    // The identifier alone could belong to an old tile; the new path shows that the tile was
    // really replaced.
    EXPECT_EQ(DockPrefs::path(plist_array_get_item(DockPrefs::tiles().get(), 1)),
              QStringLiteral("/G2.app"));
    // Removing the duplicates and inserting the tile must reach the file together, so no reader
    // sees a Dock without the group.
    EXPECT_EQ(writes.takeCount(), 1);
}

TEST_F(DockPrefsTest, InsertAppendsWhenBeforeIsMissingOrAbsent) {
    writeDock({tile(QStringLiteral("/A.app"), QStringLiteral("a"))});
    // Two ways to end up at the end of the list: here "plus" is named but has no tile, and in the
    // next call no identifier is given at all.
    DockPrefs::insert(QStringLiteral("/G.app"), QStringLiteral("G"), QStringLiteral("g"),
                      QStringLiteral("plus"));
    DockPrefs::insert(QStringLiteral("/H.app"), QStringLiteral("H"), QStringLiteral("h"),
                      std::nullopt);
    EXPECT_EQ(bundleIDs(),
              QStringList({QStringLiteral("a"), QStringLiteral("g"), QStringLiteral("h")}));
}

TEST_F(DockPrefsTest, InsertIntoMissingPreferencesCreatesOneElementArray) {
    // No file has been written in this test, so both the file and its "persistent-apps" array have
    // to be created by the insert.
    DockPrefs::insert(QStringLiteral("/G.app"), QStringLiteral("G"), QStringLiteral("g"),
                      QStringLiteral("plus"));
    EXPECT_EQ(bundleIDs(), QStringList({QStringLiteral("g")}));
}

TEST_F(DockPrefsTest, UpdateReplacesLocationAndLabelAndDropsOnlyBookAndModDate) {
    Plist old = tile(QStringLiteral("/Old.app"), QStringLiteral("g"));
    const plist_t data = PlistNode::member(old.get(), "tile-data");
    // These two entries belong to the old location and have to disappear with it. The ones that
    // follow, dock-extra inside tile-data and GUID beside it, are unknown to the update and have
    // to survive.
    PlistNode::setMember(data, "book", Plist(plist_new_data("bookmark", 8)));
    // The value is larger than a signed 32-bit integer can hold (2147483647), so it needs the
    // wider integer type.
    PlistNode::setMember(data, "file-mod-date", Plist::integer(3700000000));
    PlistNode::setMember(data, "dock-extra", Plist::boolean(false));
    PlistNode::setMember(old.get(), "GUID", Plist::integer(12345));
    writeDock({old});
    EXPECT_TRUE(DockPrefs::updateIfStale(
        {{QStringLiteral("g"), QStringLiteral("/New Name.app"), QStringLiteral("New Name")}}));

    // Starts from a newly made tile for the new path, then gets the label and the two surviving
    // entries in the order the old tile has them. The comparison is of XML text, so the order of
    // the keys counts as well.
    Plist expected = tile(QStringLiteral("/New Name.app"), QStringLiteral("g"));
    const plist_t expectedData = PlistNode::member(expected.get(), "tile-data");
    PlistNode::setMember(expectedData, "file-label", Plist::string(QStringLiteral("New Name")));
    PlistNode::setMember(expectedData, "dock-extra", Plist::boolean(false));
    PlistNode::setMember(expected.get(), "GUID", Plist::integer(12345));
    // tiles() returns a temporary that owns the item; without the copy, updated would point into
    // freed memory after this statement.
    const Plist updated = Plist::copyOf(plist_array_get_item(DockPrefs::tiles().get(), 0));
    EXPECT_EQ(updated.toXml(), expected.toXml());
    EXPECT_FALSE(PlistNode::member(PlistNode::member(updated.get(), "tile-data"), "book"));
    EXPECT_FALSE(PlistNode::member(PlistNode::member(updated.get(), "tile-data"), "file-mod-date"));
}

TEST_F(DockPrefsTest, UpdateOrRemoveOfAnAbsentIdWritesNothing) {
    writeDock({tile(QStringLiteral("/A.app"), QStringLiteral("a"))});
    WriteWatch writes(dockFile());
    EXPECT_FALSE(DockPrefs::updateIfStale(
        {{QStringLiteral("zzz"), QStringLiteral("/Z.app"), QStringLiteral("Z")}}));
    DockPrefs::remove(QStringLiteral("zzz"));
    // This overload takes a set of paths and returns how many tiles it removed, whereas the call
    // before it takes one identifier.
    EXPECT_EQ(DockPrefs::remove(QSet<QString>{QStringLiteral("/Z.app")}), 0);
    // An unnecessary write would replace the user's preferences for no gain, so a call that finds
    // nothing has to leave the file alone.
    EXPECT_EQ(writes.takeCount(), 0);
}

TEST_F(DockPrefsTest, RemovePathsCountsAndWritesOnce) {
    Plist plainPath = tile(QStringLiteral("/B.app"), QStringLiteral("b"));
    PlistNode::setMember(
        PlistNode::member(PlistNode::member(plainPath.get(), "tile-data"), "file-data"),
        "_CFURLString", Plist::string(QStringLiteral("/B.app")));
    writeDock({tile(QStringLiteral("/A.app"), QStringLiteral("a")), plainPath,
               tile(QStringLiteral("/C.app"), QStringLiteral("c"))});
    WriteWatch writes(dockFile());
    EXPECT_EQ(DockPrefs::remove(QSet<QString>{QStringLiteral("/A.app"), QStringLiteral("/B.app")}),
              2);
    // Two tiles go in a single write; one write per tile would give 2 here.
    EXPECT_EQ(writes.takeCount(), 1);
    EXPECT_EQ(bundleIDs(), QStringList({QStringLiteral("c")}));
}

TEST_F(DockPrefsTest, PathOfUrlAndOfPlainPathAgree) {
    Plist fromURL = tile(QStringLiteral("/Applications/My App.app"), QStringLiteral("x"));
    Plist fromPath = tile(QStringLiteral("/x"), QStringLiteral("x"));
    // The same place written in another way: no scheme, a "." step, a bare space and a closing
    // slash. The URL form has %20 for the space, and both have to come out as one clean path.
    PlistNode::setMember(
        PlistNode::member(PlistNode::member(fromPath.get(), "tile-data"), "file-data"),
        "_CFURLString", Plist::string(QStringLiteral("/Applications/./My App.app/")));
    EXPECT_EQ(DockPrefs::path(fromURL.get()), QStringLiteral("/Applications/My App.app"));
    EXPECT_EQ(DockPrefs::path(fromPath.get()), QStringLiteral("/Applications/My App.app"));
    // A dictionary without tile-data has no location, and the answer is nothing rather than an
    // empty path.
    EXPECT_EQ(DockPrefs::path(Plist::dictionary().get()), std::nullopt);
}

TEST_F(DockPrefsTest, PinnedAppsListsOnlyTheUsersAppTiles) {
    Plist noType = tile(QStringLiteral("/NoType.app"), QStringLiteral("n"));
    // A tile that does not state its type is not taken for an app, even though its path ends in
    // .app.
    plist_dict_remove_item(noType.get(), "tile-type");
    Plist directory = tile(QStringLiteral("/Dir.app"), QStringLiteral("d"));
    PlistNode::setMember(directory.get(), "tile-type",
                         Plist::string(QStringLiteral("directory-tile")));
    // Tests two things at once: the extension is recognized in capitals, and without a label the
    // name comes from the file name, "Text Edit.APP" giving "Text Edit".
    Plist unlabelled = tile(QStringLiteral("/Applications/Text Edit.APP"), QStringLiteral("t"));
    plist_dict_remove_item(PlistNode::member(unlabelled.get(), "tile-data"), "file-label");
    // Desktop entries: an application's (unlabelled: its Name) and one that is no app.
    const QString editor = home.file(QStringLiteral("apps/editor.desktop"));
    writeAll(editor, "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=/bin/true\n");
    const QString site = home.file(QStringLiteral("apps/site.desktop"));
    writeAll(site, "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    Plist entry = tile(editor, QStringLiteral("e"));
    // Without the label the name has to come from inside the entry. Name says "Text Editor" while
    // the file is called editor, so the two sources cannot be confused.
    plist_dict_remove_item(PlistNode::member(entry.get(), "tile-data"), "file-label");
    writeDock({tile(QStringLiteral("/Applications/Safari.app"), QStringLiteral("com.apple.Safari")),
               noType, directory,
               tile(QStringLiteral("/x/Corvella/Groups/Work.app"),
                    QStringLiteral("com.qorm.corvella.group.1")),
               tile(QStringLiteral("/x/Corvella/New Group.app"),
                    QStringLiteral("com.qorm.corvella.newgroup")),
               tile(QStringLiteral("/Users/u/Downloads"), QStringLiteral("f")), unlabelled, entry,
               tile(site, QStringLiteral("s"))});
    // Three of the nine tiles remain, in Dock order. Dropped are the tile without a type, the
    // directory tile, the program's own two, the Downloads folder and the link entry.
    EXPECT_EQ(DockPrefs::pinnedApps(),
              QList<DockApp>(
                  {{QStringLiteral("/Applications/Safari.app"), QStringLiteral("L")},
                   {QStringLiteral("/Applications/Text Edit.APP"), QStringLiteral("Text Edit")},
                   {editor, QStringLiteral("Text Editor")}}));
}

TEST_F(DockPrefsTest, StrayNonDictionaryElementsAreKeptNotWiped) {
    writeDock({tile(QStringLiteral("/A.app"), QStringLiteral("a")),
               Plist::string(QStringLiteral("stray"))});
    DockPrefs::insert(QStringLiteral("/G.app"), QStringLiteral("G"), QStringLiteral("g"),
                      std::nullopt);
    // The string element keeps its place between the two tiles; losing it would mean the insert
    // had rebuilt the array from just the parts it understood.
    EXPECT_EQ(bundleIDs(),
              QStringList({QStringLiteral("a"), QStringLiteral("-"), QStringLiteral("g")}));
}

// The answer for many bundles at once is contains' answer for each: repeated tiles, a tile
// without an identifier and an element that is no tile among them.
TEST_F(DockPrefsTest, HeldAnswersAsContainsDoesForEachBundle) {
    Plist noID = DockPrefs::makeTile(QStringLiteral("/g/N.app"), QStringLiteral("N"), {});
    // Removes the key itself, so this is a tile with no identifier at all and not one whose
    // identifier is empty.
    plist_dict_remove_item(PlistNode::member(noID.get(), "tile-data"), "bundle-identifier");
    writeDock({tile(QStringLiteral("/g/A.app"), QStringLiteral("com.qorm.corvella.group.a")),
               Plist::string(QStringLiteral("stray")), noID,
               tile(QStringLiteral("/g/B.app"), QStringLiteral("com.qorm.corvella.newgroup")),
               tile(QStringLiteral("/g/A2.app"), QStringLiteral("com.qorm.corvella.group.a")),
               tile(QStringLiteral("/Apps/Mail.app"), QStringLiteral("com.apple.mail"))});
    // Besides identifiers that are present and absent, the list asks for the text of the string
    // element and for a null string. Neither may match: the first is no tile's identifier, and the
    // second must not be found through the tile that lacks one.
    const QStringList asked = {QStringLiteral("com.qorm.corvella.group.a"),
                               QStringLiteral("com.qorm.corvella.newgroup"),
                               QStringLiteral("com.apple.mail"),
                               QStringLiteral("com.qorm.corvella.group.absent"),
                               QStringLiteral("stray"),
                               QString()};
    const MacDock dock;

    // The identifier that two tiles share comes back once, as the result is a set.
    const QSet<QString> held = dock.held(asked);
    EXPECT_EQ(held, QSet<QString>({QStringLiteral("com.qorm.corvella.group.a"),
                                   QStringLiteral("com.qorm.corvella.newgroup"),
                                   QStringLiteral("com.apple.mail")}));
    for (const QString& bundleID : asked)
        EXPECT_EQ(held.contains(bundleID), dock.contains(bundleID)) << bundleID.toStdString();
}

// Another process's write is seen by the next read, even one of the same size made within the
// same tick of the clock (a replaced file is a new inode); an unchanged file is not parsed again.
TEST_F(DockPrefsTest, ReadsFollowAnotherWritersChange) {
    // The file as another writer leaves it: replaced whole, as every writer of preferences does.
    // (Sizes other than the tiles' numbers 15 and 41, which a binary file would share.)
    const auto contents = [](const QString& path, const QString& id, int tileSize) {
        Plist root = Plist::dictionary();
        Plist array = Plist::array();
        plist_array_append_item(array.get(), tile(path, id).release());
        PlistNode::setMember(root.get(), "persistent-apps", std::move(array));
        PlistNode::setMember(root.get(), "tilesize", Plist::integer(tileSize));
        return root.toBinary();
    };
    // QSaveFile writes to a temporary file and renames it over the old one on commit, which gives
    // the path a new inode. It does not create folders, so mkpath comes first. The result is true
    // only if the open, the full write and the commit all worked.
    const auto replace = [](const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(dockFile()).absolutePath());
        QSaveFile file(dockFile());
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
               file.commit();
    };
    const QByteArray before =
        contents(QStringLiteral("/g/A.app"), QStringLiteral("com.qorm.corvella.group.a"), 40);
    const QByteArray after =
        contents(QStringLiteral("/g/B.app"), QStringLiteral("com.qorm.corvella.group.b"), 39);
    // The precondition of the whole test: with different sizes the change could be noticed by size
    // alone. The paths and identifiers differ in one letter each, and 40 and 39 both fit in one
    // byte.
    ASSERT_EQ(after.size(), before.size());

    ASSERT_TRUE(replace(before));
    auto& domain = PreferencesDomain::named(DockPrefs::domain);
    EXPECT_EQ(MacDock().geometry().tileSize, 40);
    // The address of the parsed node is kept as a marker. If it is still the same after further
    // reads, the file was not parsed into a new tree in between.
    const plist_t parsed = domain.value(QStringLiteral("tilesize"));
    EXPECT_TRUE(DockPrefs::contains(QStringLiteral("com.qorm.corvella.group.a")));
    EXPECT_EQ(DockPrefs::settings().tileSize, 40);
    EXPECT_EQ(domain.value(QStringLiteral("tilesize")), parsed) << "read again unchanged";

    ASSERT_TRUE(replace(after));
    EXPECT_EQ(MacDock().geometry().tileSize, 39);
    // Both identifiers are asked for, so an answer from the old tiles would show as group.a.
    EXPECT_EQ(MacDock().held({QStringLiteral("com.qorm.corvella.group.a"),
                              QStringLiteral("com.qorm.corvella.group.b")}),
              QSet<QString>({QStringLiteral("com.qorm.corvella.group.b")}));
}

TEST_F(DockPrefsTest, DamagedPreferencesAreSetAsideNotOverwritten) {
    // Starts with the signature of a binary property list, so the damage shows only when the rest
    // is parsed.
    writeAll(dockFile(), "bplist00 this is not a property list");
    EXPECT_TRUE(bundleIDs().isEmpty());
    DockPrefs::insert(QStringLiteral("/G.app"), QStringLiteral("G"), QStringLiteral("g"),
                      std::nullopt);
    EXPECT_EQ(bundleIDs(), QStringList({QStringLiteral("g")}));
    const QStringList kept = QDir(QFileInfo(dockFile()).absolutePath())
                                 .entryList({QStringLiteral("com.apple.dock.plist.unreadable-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(dockFile()).absolutePath() + QLatin1Char('/') + kept.first()),
              QByteArray("bplist00 this is not a property list"));
}

// Gives an empty list when nothing was set aside, and also when the preferences folder does not
// exist.
QStringList setAsideCopies() {
    return QDir(QFileInfo(dockFile()).absolutePath())
        .entryList({QStringLiteral("com.apple.dock.plist.unreadable-*")});
}

// Combines the fixture with one hostile file per run, so each file is tried in a fresh home.
class HostileDockFiles : public DockPrefsTest,
                         public testing::WithParamInterface<HostileDockFile> {};

// Other programs' files are read as independent readers read them; a property list that cannot
// be carried intact stays exactly as it is; only what is no property list at all is set aside.
TEST_P(HostileDockFiles, InsertKeepsWhatItCannotCarry) {
    const HostileDockFile& file = GetParam();
    const QByteArray bytes = file.bytes();
    writeAll(dockFile(), bytes);
    DockPrefs::insert(QStringLiteral("/G.app"), QStringLiteral("G"), QStringLiteral("g"),
                      std::nullopt);
    switch (file.outcome) {
    // The file could be read in full, so the insert works as usual: the kept tile stays first, the
    // new one follows, and the file is written back in binary form whatever its form was before.
    case HostileDockFile::Read:
        EXPECT_EQ(bundleIDs(),
                  QStringList({QString::fromLatin1(keptBundleID), QStringLiteral("g")}));
        EXPECT_EQ(DockPrefs::pinnedApps(),
                  QList<DockApp>({{QStringLiteral("/Applications/Kept.app"), keptLabel},
                                  {QStringLiteral("/G.app"), QStringLiteral("G")}}));
        EXPECT_TRUE(readAll(dockFile()).startsWith("bplist00"));
        EXPECT_EQ(setAsideCopies(), QStringList());
        break;
    // The file is a property list, but one that would lose something if rewritten. The insert
    // therefore has no effect: the bytes stay the same, no tiles are reported, and no copy is
    // made.
    case HostileDockFile::Refused:
        EXPECT_EQ(readAll(dockFile()), bytes);
        EXPECT_EQ(bundleIDs(), QStringList());
        EXPECT_EQ(setAsideCopies(), QStringList());
        break;
    // The insert starts a new file, and the old bytes survive unchanged in exactly one copy beside
    // it.
    case HostileDockFile::NotAPlist: {
        EXPECT_EQ(bundleIDs(), QStringList({QStringLiteral("g")}));
        const QStringList kept = setAsideCopies();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readAll(QFileInfo(dockFile()).absolutePath() + QLatin1Char('/') + kept.first()),
                  bytes);
        break;
    }
    }
}

// The name of each file's case becomes part of the test name, so it has to be unique and made of
// characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(Files, HostileDockFiles, testing::ValuesIn(hostileDockFiles()),
                         [](const auto& tested) { return tested.param.name; });

TEST_F(DockPrefsTest, DockFileThatIsAFifoIsLeftAlone) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dockFile()).absolutePath()));
    // Opening a FIFO for reading normally blocks until a writer appears. Code that opened it like
    // a regular file would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dockFile()).constData(), 0600), 0);
    DockPrefs::insert(QStringLiteral("/G.app"), QStringLiteral("G"), QStringLiteral("g"),
                      std::nullopt);
    EXPECT_EQ(DockPrefs::remove(QSet<QString>{QStringLiteral("/G.app")}), 0);
    EXPECT_EQ(bundleIDs(), QStringList());
    struct stat info {};
    // lstat describes the entry itself and does not follow a link, so a FIFO moved away and
    // replaced by a link to it would not pass.
    ASSERT_EQ(::lstat(QFile::encodeName(dockFile()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(setAsideCopies(), QStringList());
}

// One preference key with its value and the expected answers of all five settings. Stating all of
// them shows that setting one key leaves the others at their defaults.
struct SettingCase {
    const char* name;
    const char* key;
    Plist value;
    double tileSize, largeSize;
    bool magnification, autohide;
    const char* orientation;
    // Lets gtest print the case by its name when it fails; a Plist has no useful printed form.
    friend void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }
};

class DockSettings : public DockPrefsTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(DockSettings, ReadWithDefaults) {
    const SettingCase& c = GetParam();
    // Without a key no file is written, so this case tests the defaults with the preferences
    // missing altogether.
    if (c.key)
        writeDock({}, c.key, c.value);
    // Exact comparison of doubles is fine here, because 48, 53, 54.5, 64 and 128 can all be
    // represented exactly.
    EXPECT_EQ(DockPrefs::tileSize(), c.tileSize);
    EXPECT_EQ(DockPrefs::largeSize(), c.largeSize);
    EXPECT_EQ(DockPrefs::magnification(), c.magnification);
    EXPECT_EQ(DockPrefs::autohide(), c.autohide);
    EXPECT_EQ(DockPrefs::orientation(), QString::fromLatin1(c.orientation));
}

// The defaults are 48, 128, false, false and "bottom". A value of the wrong type falls back to
// them: the string "64" gives 48, and an orientation of 1 gives "bottom". Numbers are more
// flexible: a size may be real or integer, and autohide accepts the integer 1 as true.
INSTANTIATE_TEST_SUITE_P(
    Settings, DockSettings,
    ::testing::Values(
        SettingCase{"Missing", nullptr, {}, 48, 128, false, false, "bottom"},
        SettingCase{"TileSizeReal", "tilesize", Plist::real(53), 53, 128, false, false, "bottom"},
        SettingCase{"TileSizeInteger", "tilesize", Plist::integer(64), 64, 128, false, false,
                    "bottom"},
        SettingCase{"TileSizeString", "tilesize", Plist::string(QStringLiteral("64")), 48, 128,
                    false, false, "bottom"},
        SettingCase{"LargeSize", "largesize", Plist::real(54.5), 48, 54.5, false, false, "bottom"},
        SettingCase{"MagnificationBool", "magnification", Plist::boolean(true), 48, 128, true,
                    false, "bottom"},
        SettingCase{"AutohideNumber", "autohide", Plist::integer(1), 48, 128, false, true,
                    "bottom"},
        SettingCase{"OrientationLeft", "orientation", Plist::string(QStringLiteral("left")), 48,
                    128, false, false, "left"},
        SettingCase{"OrientationNumber", "orientation", Plist::integer(1), 48, 128, false, false,
                    "bottom"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

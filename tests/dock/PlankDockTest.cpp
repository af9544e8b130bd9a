// Plank's item files and its order setting, in a real home with a real session bus and dconf;
// what was written is read back through the gsettings tool and the files' bytes.
#include "dock/PlankDock.h"
#include "DesktopSession.h"
#include "launcher/Printers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Builds a Plank dock out of item files and an order setting, runs one PlankDock operation, and
// checks both stores, since a tile lives in each of them. Most tests take a snapshot of the home's
// files before the operation and compare it with one taken afterwards, leaving out only the file
// that was meant to change. The order is kept out of that snapshot and read separately. The later
// suites put a file or links in place of the dock's folders, or make the settings unusable, and
// check what still works and what must stay untouched.
const QString kGroup = QStringLiteral("com.qorm.corvella.group.1a2b");
const QString kPlus = QStringLiteral("com.qorm.corvella.newgroup");
// The schema has no fixed path, so gsettings needs the path after the colon. Its "dock1" is the
// dock whose launchers folder the fixture fills.
const QString kSettings =
    QStringLiteral("net.launchpad.plank.dock.settings:/net/launchpad/plank/docks/dock1/");

// The session outlives a single test, so whatever a test writes stays in the home and the settings
// until the next SetUp cleans them.
class PlankDockTest : public ::testing::Test {
  protected:
    void SetUp() override { session.clean(); }

    QString home(const QString& relative) const { return session.home().file(relative); }
    QString launchers() const { return home(QStringLiteral(".config/plank/dock1/launchers")); }
    // Only builds the path. An item can therefore name an entry that doesn't exist, as the +
    // tile's does throughout these tests.
    QString entry(const QString& id) const {
        return home(QStringLiteral(".local/share/applications/") + id + QStringLiteral(".desktop"));
    }
    // An application entry with that name in the data home.
    QString app(const QString& id, const QString& name) const {
        writeAll(entry(id),
                 "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=/bin/true\n");
        return entry(id);
    }
    // Serves both as input and as the exact bytes expected from PlankDock, so a change in key
    // order, URL encoding or the final newline fails the tests.
    static QByteArray itemFor(const QString& launcher) {
        return "[PlankDockItemPreferences]\nLauncher=" + QUrl::fromLocalFile(launcher).toEncoded() +
               '\n';
    }
    // `name` comes without ".dockitem"; the order setting lists the same name with the suffix.
    void item(const QString& name, const QByteArray& bytes) const {
        writeAll(launchers() + QLatin1Char('/') + name + QStringLiteral(".dockitem"), bytes);
    }
    // The user's apps a and b, and the + tile, in that order.
    void standardDock() const {
        item(QStringLiteral("a"), itemFor(app(QStringLiteral("a"), QStringLiteral("App A"))));
        item(QStringLiteral("b"), itemFor(app(QStringLiteral("b"), QStringLiteral("App B"))));
        // Unlike a and b, the + tile gets no application entry, only an item that points to where
        // one would be.
        item(kPlus, itemFor(entry(kPlus)));
        setOrder(QStringLiteral("['a.dockitem', 'b.dockitem', '%1.dockitem']").arg(kPlus));
    }
    void setOrder(const QString& order) const {
        session.run(QStringLiteral("gsettings"),
                    {QStringLiteral("set"), kSettings, QStringLiteral("dock-items"), order});
    }
    QString order() const {
        return session.run(QStringLiteral("gsettings"),
                           {QStringLiteral("get"), kSettings, QStringLiteral("dock-items")});
    }
    // The order's names without the suffix, joined by spaces.
    QString names() const {
        // Turns "['a.dockitem', 'b.dockitem']" into "a b". It suits lists with at least one name,
        // since gsettings prints an empty one with a type prefix that is not stripped here.
        QString text = order();
        text.remove(QStringLiteral(".dockitem"));
        text.remove(QLatin1Char('\''));
        text.remove(QLatin1Char('['));
        text.remove(QLatin1Char(']'));
        text.replace(QStringLiteral(", "), QStringLiteral(" "));
        return text;
    }
    // Every file below the home, one line each: its path in the home and its bytes (a digest
    // for binary ones).
    std::string files() const {
        std::string lines;
        const QString root = session.home().path() + QLatin1Char('/');
        for (const auto& [path, bytes] : filesBelow(root)) {
            // The settings are read through gsettings.
            if (path.startsWith(root + QStringLiteral(".config/dconf/")) ||
                path.startsWith(root + QStringLiteral(".runtime/")))
                continue;
            // Only newlines and printable ASCII count as text, so a tab makes a file binary. Bytes
            // from 0x80 up do too where char is signed, because they are then below the space.
            const bool text = std::all_of(bytes.begin(), bytes.end(), [](char c) {
                return c == '\n' || (c >= ' ' && c != 0x7f);
            });
            // `root` ends in a slash, so cutting its length leaves a path without a leading one.
            // The bytes keep their own newlines, so a text file can span several lines of the
            // result.
            lines += QString(path).remove(0, root.size()).toStdString() + " = " +
                     (text ? bytes.toStdString()
                           : QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)
                                 .toHex()
                                 .toStdString()) +
                     "\n";
        }
        return lines;
    }
    // The lines without the file's.
    std::string without(const std::string& lines, const QString& path) const {
        // The extra 1 drops the slash after the home, giving the same relative form that files()
        // writes.
        const QString relative = QString(path).remove(0, session.home().path().size() + 1);
        std::string kept;
        std::istringstream in(lines);
        std::string line;
        bool skipping = false;
        while (std::getline(in, line)) {
            // A line with " = " starts a new file, and lines without it belong to the file above.
            // Item files write "Launcher=" without spaces and so stay in one block. A test file
            // containing " = " would be split here and part of it kept by mistake.
            if (line.find(" = ") != std::string::npos)
                skipping = line.rfind(relative.toStdString() + " = ", 0) == 0;
            if (!skipping)
                kept += line + "\n";
        }
        return kept;
    }

    DesktopSession& session = DesktopSession::current();
    PlankDock dock;
};

// In the texts "+" is short for the + tile's id, and `expected` also uses G for the group; the
// test expands and shortens them.
struct InsertCase {
    const char* name;
    // The order before, with the files of a, b and + present.
    const char* order;
    // Null asks for no neighbour, which puts the tile at the end.
    const char* before;
    const char* expected;
};

class PlankInsert : public PlankDockTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(PlankInsert, TileGoesBeforeItsNeighbourAndOthersKeepTheirOrder) {
    const InsertCase& c = GetParam();
    standardDock();
    // Plank's setting must hold the full names, so the shorthand is expanded before it is written.
    setOrder(QString::fromLatin1(c.order).replace(QStringLiteral("+"), kPlus));
    auto before = files();

    dock.insert({kGroup, QStringLiteral("/groups/Work.app"), QStringLiteral("Work")},
                c.before ? std::optional(QString::fromLatin1(c.before).replace(u'+', kPlus))
                         : std::nullopt);

    // Neither id contains the other, so the two replacements can't disturb each other.
    EXPECT_EQ(names().replace(kPlus, QStringLiteral("+")).replace(kGroup, QStringLiteral("G")),
              QString::fromLatin1(c.expected));
    const QString file = launchers() + QLatin1Char('/') + kGroup + QStringLiteral(".dockitem");
    // The item names the entry in the data home that is called after the bundle id, not the
    // /groups/Work.app path passed to insert.
    EXPECT_EQ(readAll(file), itemFor(entry(kGroup)));
    // Apart from the item, the home must be unchanged: the insertion doesn't create the desktop
    // entry that the item names.
    EXPECT_EQ(without(files(), file), without(before, file));
    EXPECT_TRUE(dock.contains(kGroup));
}

// Items that have a file but aren't listed are first added by name. From "b gone", the unlisted a
// and + make "b gone a +", and the group then goes before +, giving "b gone a G +". The name
// without a file keeps its place. When the group is listed already, "G a +" loses its G, gains the
// unlisted b, and becomes "a G + b".
INSTANTIATE_TEST_SUITE_P(
    Orders, PlankInsert,
    ::testing::Values(
        InsertCase{"BeforePlus", "['a.dockitem', 'b.dockitem', '+.dockitem']", "+", "a b G +"},
        InsertCase{"AtEnd", "['a.dockitem', '+.dockitem', 'b.dockitem']", nullptr, "a + b G"},
        InsertCase{"MissingNeighbour", "['b.dockitem', 'a.dockitem', '+.dockitem']",
                   "com.qorm.corvella.gone", "b a + G"},
        InsertCase{"UnlistedItemsFollowByName", "['b.dockitem', 'gone.dockitem']", "+",
                   "b gone a G +"},
        InsertCase{"MovesItsOwnTile",
                   "['com.qorm.corvella.group.1a2b.dockitem', 'a.dockitem', '+.dockitem']", "+",
                   "a G + b"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PlankDockTest, RemoveTakesTheFileAndTheNameOnly) {
    standardDock();
    item(kGroup, itemFor(entry(kGroup)));
    // The group sits between a and b, so the check also shows that the names on both sides close
    // up in order.
    setOrder(QStringLiteral("['a.dockitem', '%1.dockitem', 'b.dockitem', '%2.dockitem']")
                 .arg(kGroup, kPlus));
    auto before = files();

    // True only when there was a tile to take, so repeating the removal does nothing and returns
    // false.
    EXPECT_TRUE(dock.remove(kGroup));
    EXPECT_FALSE(dock.remove(kGroup));

    EXPECT_EQ(names(), QStringLiteral("a b ") + kPlus);
    EXPECT_EQ(files(), without(before, launchers() + QLatin1Char('/') + kGroup +
                                           QStringLiteral(".dockitem")));
    EXPECT_FALSE(dock.contains(kGroup));
}

TEST_F(PlankDockTest, RefreshRewritesAStaleLauncherOnly) {
    standardDock();
    // An item left from a home that has moved: its folder is wrong, but its own name and the
    // launcher's file name still match the bundle.
    item(kGroup, "[PlankDockItemPreferences]\nLauncher=file:///old/home/.local/share/"
                 "applications/com.qorm.corvella.group.1a2b.desktop\n");
    // Three situations in one call: a stale item to rewrite, an item that is already right, and a
    // bundle without an item, for which none may be created.
    const QList<DockTile> tiles = {{kGroup, QStringLiteral("/g/Work.app"), QStringLiteral("Work")},
                                   {kPlus, QStringLiteral("/g/New.app"), QStringLiteral("New")},
                                   {QStringLiteral("com.qorm.corvella.group.none"),
                                    QStringLiteral("/g/None.app"), QStringLiteral("None")}};
    EXPECT_TRUE(dock.contains(kGroup));
    auto before = files();

    // True means that something was written. The second call finds every launcher current and
    // returns false, so refreshing again causes no further change.
    EXPECT_TRUE(dock.refresh(tiles));
    EXPECT_FALSE(dock.refresh(tiles));

    const QString file = launchers() + QLatin1Char('/') + kGroup + QStringLiteral(".dockitem");
    EXPECT_EQ(readAll(file), itemFor(entry(kGroup)));
    EXPECT_EQ(without(files(), file), without(before, file));
    EXPECT_FALSE(dock.contains(QStringLiteral("com.qorm.corvella.group.none")));
}

TEST_F(PlankDockTest, RemoveAppsTakesExactlyTheNamedAppsAndNeverOurs) {
    standardDock();
    item(kGroup, itemFor(entry(kGroup)));
    // Gives the group a real entry, so that it is spared for being Corvella's and not for lack of
    // a file.
    app(kGroup, QStringLiteral("Work"));
    // This launcher is a's path with an "x" added; it would be lost if paths were compared by
    // prefix.
    item(QStringLiteral("a-again"), itemFor(entry(QStringLiteral("a")) + QStringLiteral("x")));
    auto before = files();

    // Only a counts: the group and the + tile are refused even when named outright, and the last
    // path is in no item.
    EXPECT_EQ(dock.removeApps({entry(QStringLiteral("a")), entry(kGroup), entry(kPlus),
                               home(QStringLiteral("nothing.desktop"))}),
              1);

    // The name a-again is absent because it was never listed. A removal takes names out of the
    // order but, unlike an insertion, doesn't add unlisted items.
    EXPECT_EQ(names(), QStringLiteral("b ") + kPlus);
    EXPECT_EQ(files(), without(before, launchers() + QStringLiteral("/a.dockitem")));
}

TEST_F(PlankDockTest, PinnedAppsFollowTheOrderThenTheFileNames) {
    app(QStringLiteral("a"), QStringLiteral("App A"));
    app(QStringLiteral("b"), QStringLiteral("App B"));
    app(QStringLiteral("c"), QStringLiteral("App C"));
    app(kGroup, QStringLiteral("Work"));
    writeAll(home(QStringLiteral("notes.txt")), "text");
    item(QStringLiteral("c"), itemFor(entry(QStringLiteral("c"))));
    item(QStringLiteral("a"), itemFor(entry(QStringLiteral("a"))));
    item(QStringLiteral("b"), itemFor(entry(QStringLiteral("b"))));
    item(kGroup, itemFor(entry(kGroup)));
    // Points to a file that exists but isn't an application entry. This item and the next sort
    // before c by name, so either would show up in the result if it were accepted.
    item(QStringLiteral("0-notes"), itemFor(home(QStringLiteral("notes.txt"))));
    item(QStringLiteral("1-no-launcher"), "[PlankDockItemPreferences]\nIcon=x\n");
    setOrder(QStringLiteral("['b.dockitem', '%1.dockitem', 'a.dockitem']").arg(kGroup));

    // Listed items come first, b then a, with the group between them left out. c isn't listed and
    // follows.
    const QList<DockApp> expected = {{entry(QStringLiteral("b")), QStringLiteral("App B")},
                                     {entry(QStringLiteral("a")), QStringLiteral("App A")},
                                     {entry(QStringLiteral("c")), QStringLiteral("App C")}};
    EXPECT_EQ(dock.pinnedApps(), expected);
}

// The answer for many bundles at once is contains' answer for each: items naming a bundle's
// entry, an item named after its bundle whose entry is elsewhere (a data home that moved), and
// items that are neither.
TEST_F(PlankDockTest, HeldAnswersAsContainsDoesForEachBundle) {
    standardDock();
    const QString moved = QStringLiteral("com.qorm.corvella.group.moved");
    const QString renamed = QStringLiteral("com.qorm.corvella.group.renamed");
    const QString named = QStringLiteral("com.qorm.corvella.group.named");
    item(kGroup, itemFor(entry(kGroup)));
    // Held although its folder differs, because the item's name and the launcher's file name agree
    // on the same bundle.
    item(moved, itemFor(QStringLiteral("/old/home/.local/share/applications/") + moved +
                        QStringLiteral(".desktop")));
    // Named after no bundle, but naming the entry of one.
    item(QStringLiteral("other-name"), itemFor(entry(renamed)));
    // Named after a bundle, but naming another's entry elsewhere: the tile of neither.
    item(named, itemFor(QStringLiteral("/old/home/.local/share/applications/"
                                       "com.qorm.corvella.group.elsewhere.desktop")));
    // Carries a bundle's name but can't be parsed; the name alone doesn't make it that bundle's
    // tile.
    item(QStringLiteral("com.qorm.corvella.group.bad"), "\x01\x02 not a key file \xff");
    const QStringList asked = {kGroup,
                               moved,
                               renamed,
                               named,
                               QStringLiteral("com.qorm.corvella.group.elsewhere"),
                               QStringLiteral("com.qorm.corvella.group.bad"),
                               kPlus,
                               QStringLiteral("a"),
                               QStringLiteral("absent"),
                               QString()};

    const QSet<QString> held = dock.held(asked);
    // An exact entry path is enough whatever the item is called, which is why `renamed` is held.
    // Otherwise both names must agree, which rules out `named` and "elsewhere". The + tile is held
    // without an entry on disk, and a shows that the answer isn't limited to Corvella's bundles.
    EXPECT_EQ(held, QSet<QString>({kGroup, moved, renamed, kPlus, QStringLiteral("a")}));
    for (const QString& bundleID : asked)
        EXPECT_EQ(held.contains(bundleID), dock.contains(bundleID)) << bundleID.toStdString();
    EXPECT_EQ(dock.held({}), QSet<QString>());
}

// Items that are damaged stay as they are and are never taken for Corvella's.
TEST_F(PlankDockTest, DamagedItemsAreLeftAlone) {
    // Sound items stand beside the damaged ones, so the test also shows that one bad file doesn't
    // stop the others from being read.
    standardDock();
    const QString own = QStringLiteral("com.qorm.corvella.group.bad");
    item(own, "\x01\x02 not a key file \xff");
    item(QStringLiteral("no-launcher"), "[PlankDockItemPreferences]\nIcon=x\n");
    // Has a well-formed launcher URL that names no local file.
    item(QStringLiteral("not-a-file"), "[PlankDockItemPreferences]\nLauncher=docklet://clock\n");
    // A file URL with a relative path, which can't identify an entry.
    item(QStringLiteral("relative"), "[PlankDockItemPreferences]\nLauncher=file:a.desktop\n");
    const QString orderBefore = order();
    const auto before = files();

    EXPECT_FALSE(dock.contains(own));
    // The item file for this id is already taken by bytes that aren't a key file. Inserting must
    // neither overwrite it nor add its name to the order.
    dock.insert({own, QStringLiteral("/g/Bad.app"), QStringLiteral("Bad")}, std::nullopt);
    EXPECT_FALSE(dock.remove(own));
    EXPECT_FALSE(dock.refresh({{own, QStringLiteral("/g/Bad.app"), QStringLiteral("Bad")}}));
    // The first two are what a careless reading of the docklet and relative URLs would yield, and
    // the third is the launchers folder itself. None of them may match an item.
    EXPECT_EQ(dock.removeApps({QStringLiteral("clock"), QStringLiteral("a.desktop"),
                               home(QStringLiteral(".config/plank/dock1/launchers"))}),
              0);
    // These are a and b. The + tile is not among them, nor is any damaged item.
    EXPECT_EQ(dock.pinnedApps().size(), 2);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(order(), orderBefore);
}

// `outside` still lies in the test's home, so the file snapshots would show a write that went
// through a link.
struct HostileCase {
    const char* name;
    // Makes the dock's folders hostile, given the home and a folder outside the config home.
    void (*make)(const QString& config, const QString& outside);
};

class PlankHostile : public PlankDockTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(PlankHostile, EveryOperationSkipsTheDock) {
    const QString config = home(QStringLiteral(".config"));
    const QString outside = home(QStringLiteral("outside"));
    // With this entry present, following a link would produce a pinned app, so an empty result
    // shows that the link was refused.
    app(QStringLiteral("a"), QStringLiteral("App A"));
    // What lies outside looks like a dock of its own.
    writeAll(outside + QStringLiteral("/launchers/a.dockitem"),
             itemFor(entry(QStringLiteral("a"))));
    writeAll(outside + QStringLiteral("/launchers/") + kGroup + QStringLiteral(".dockitem"),
             itemFor(entry(kGroup)));
    writeAll(outside + QStringLiteral("/a.dockitem"), itemFor(entry(QStringLiteral("a"))));
    // Runs after the outside files exist and before the snapshot, so the altered folders are part
    // of the state that must not change.
    GetParam().make(config, outside);
    setOrder(QStringLiteral("['a.dockitem']"));
    const auto before = files();

    // The outside folder does hold an item for the group, so true here would mean that the dock
    // was read through the link.
    EXPECT_FALSE(dock.contains(kGroup));
    EXPECT_TRUE(dock.pinnedApps().isEmpty());
    dock.insert({QStringLiteral("com.qorm.corvella.group.new"), QStringLiteral("/g/N.app"),
                 QStringLiteral("N")},
                std::nullopt);
    EXPECT_FALSE(dock.refresh({{kGroup, QStringLiteral("/g/W.app"), QStringLiteral("W")}}));
    EXPECT_FALSE(dock.remove(kGroup));
    EXPECT_EQ(dock.removeApps({entry(QStringLiteral("a"))}), 0);
    dock.showChangesNow();

    EXPECT_EQ(files(), before);
    // The order setting itself works in these cases. It must stay as it is all the same, so that
    // it never names tiles whose files weren't written or keeps changes made for a skipped dock.
    EXPECT_EQ(order(), QStringLiteral("['a.dockitem']"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PlankHostile,
    ::testing::Values(HostileCase{"LaunchersIsAFile",
                                  [](const QString& config, const QString&) {
                                      // A regular file stands where the folder should be, so no
                                      // item can be read from or created below it.
                                      writeAll(config + QStringLiteral("/plank/dock1/launchers"),
                                               "[PlankDockItemPreferences]\n");
                                  }},
                      HostileCase{"LaunchersLinkLeadsOut",
                                  [](const QString& config, const QString& outside) {
                                      // The parent has to be made first, since linking doesn't
                                      // create missing folders.
                                      QDir().mkpath(config + QStringLiteral("/plank/dock1"));
                                      QFile::link(outside + QStringLiteral("/launchers"),
                                                  config +
                                                      QStringLiteral("/plank/dock1/launchers"));
                                  }},
                      HostileCase{"DockFolderLinkLeadsOut",
                                  [](const QString& config, const QString& outside) {
                                      QDir().mkpath(config + QStringLiteral("/plank"));
                                      // Here the link is one level higher: launchers is a real
                                      // folder once dock1 has been followed, so checking only the
                                      // last part of the path would miss it.
                                      QFile::link(outside, config + QStringLiteral("/plank/dock1"));
                                  }}),
    [](const auto& test) { return std::string(test.param.name); });

// Each `make` changes environment variables of the test process, and they stay changed until
// restoreEnvironment runs.
struct SettingsCase {
    const char* name;
    void (*make)(const QString& home);
};

// Without a usable order setting the items' files still work and nothing is said.
class PlankWithoutSettings : public PlankDockTest,
                             public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PlankWithoutSettings, OrderIsLeftAloneSilently) {
    // Writes the order through gsettings, so it must come before the settings are spoiled.
    standardDock();
    GetParam().make(session.home().path());
    StderrCapture errors;

    // Every result is gathered before anything is checked, so the capture covers the whole run of
    // calls, including the geometry query.
    dock.insert({kGroup, QStringLiteral("/g/W.app"), QStringLiteral("W")}, kPlus);
    const bool contained = dock.contains(kGroup);
    const QList<DockApp> pinned = dock.pinnedApps();
    const bool removed = dock.remove(QStringLiteral("com.qorm.corvella.newgroup"));
    const DockGeometry geometry = dock.geometry();

    EXPECT_EQ(errors.text(), QByteArray());
    EXPECT_TRUE(contained);
    EXPECT_TRUE(removed);
    EXPECT_EQ(pinned.size(), 2);
    // The tile size reported when the icon-size setting can't be used.
    EXPECT_EQ(geometry.tileSize, 48);
    session.restoreEnvironment();
    // The item files did change: the group was added and the + tile removed. The stored order
    // still lists + and not the group, because it couldn't be written meanwhile.
    EXPECT_EQ(names(), QStringLiteral("a b ") + kPlus);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PlankWithoutSettings,
    ::testing::Values(
        SettingsCase{"ForeignSchema",
                     [](const QString& home) {
                         // Both keys exist but hold strings, while the order needs a list and the
                         // icon size a number. The types have to be checked before use.
                         qputenv("GSETTINGS_SCHEMA_DIR",
                                 QFile::encodeName(compileSchema(
                                     home + QStringLiteral("/foreign"),
                                     "<schemalist><schema id='net.launchpad.plank.dock.settings'>"
                                     "<key name='dock-items' type='s'><default>''</default></key>"
                                     "<key name='icon-size' type='s'><default>''</default></key>"
                                     "</schema></schemalist>")));
                     }},
        SettingsCase{"NoSchema",
                     [](const QString& home) {
                         // The variable now points to an existing folder with no compiled schemas
                         // in it.
                         QDir().mkpath(home + QStringLiteral("/no-schemas"));
                         qputenv("GSETTINGS_SCHEMA_DIR",
                                 QFile::encodeName(home + QStringLiteral("/no-schemas")));
                     }},
        SettingsCase{"NoSessionBus", [](const QString&) { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }},
        SettingsCase{"BusLeadsNowhere",
                     [](const QString& home) {
                         // Differs from having no address: one is given, but no socket exists at
                         // that path, so connecting fails.
                         qputenv("DBUS_SESSION_BUS_ADDRESS",
                                 "unix:path=" + QFile::encodeName(home) + "/no-bus");
                     }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PlankDockTest, GeometryComesFromTheDocksSettings) {
    // The values are GVariant text, so strings carry their own single quotes while numbers and
    // booleans stand bare.
    for (const auto& [key, value] :
         {std::pair{"position", "'left'"}, std::pair{"icon-size", "64"},
          std::pair{"zoom-enabled", "true"}, std::pair{"zoom-percent", "175"},
          std::pair{"hide-mode", "'none'"}})
        session.run(QStringLiteral("gsettings"),
                    {QStringLiteral("set"), kSettings, QString::fromLatin1(key),
                     QString::fromLatin1(value)});
    DockGeometry expected;
    expected.orientation = QStringLiteral("left");
    expected.tileSize = 64;
    expected.magnification = true;
    // The enlarged size is the icon size times the zoom percentage: 64 * 175 / 100 = 112.
    expected.largeSize = 112;
    // Comes from the hide mode 'none'.
    expected.autohide = false;
    EXPECT_EQ(dock.geometry(), expected);
    // Reading the geometry must leave the session bus running.
    EXPECT_TRUE(session.busRunning());
}

} // namespace

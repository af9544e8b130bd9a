// Dock preferences written by real Macs (binary and XML exports) go through insert, update and
// remove; an independent reader (Python's plistlib) checks that nothing else changed.
#include "dock/DockPrefs.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Puts each sample through DockPrefs and compares the result with the untouched sample. The
// fixture copies the sample to the path built here from the current home folder, so DockPrefs
// edits the copy while the original stays as the reference. One test chains insert, update and
// remove, each step working on the file the previous one left; the other only reads. Comparison as
// data ignores key order and binary or XML form, while the reading test compares raw bytes.
QString dockFile() {
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.apple.dock.plist");
}

// Python compares two plists as data; prints "same" or what differs.
QString compareWithPlistlib(const QString& original, const QString& changed,
                            const QString& expectation) {
    // In "inserted" mode the last tile is popped and must match exactly, then the rest must equal
    // the original. Any other mode, such as "restored", compares the two files as they are.
    const QString script = QStringLiteral(R"(
import plistlib, sys
a = plistlib.load(open(sys.argv[1], 'rb'))
b = plistlib.load(open(sys.argv[2], 'rb'))
mode = sys.argv[3]
if mode == 'inserted':
    tile = b['persistent-apps'].pop()
    assert tile == {'tile-type': 'file-tile', 'tile-data': {'file-data': {'_CFURLString': 'file:///Users/me/Applications/Corvella/Groups/%E2%98%85%20Work.app/', '_CFURLStringType': 15}, 'file-label': '\u2605 Work', 'file-type': 41, 'bundle-identifier': 'com.qorm.corvella.group.1a2b3c4d'}}, tile
print('same' if a == b else 'differs: ' + repr([k for k in set(a) | set(b) if a.get(k) != b.get(k)]))
)");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, original, changed, expectation});
    // A missing or stuck interpreter yields no "same", so the caller's comparison fails instead of
    // passing silently.
    python.waitForFinished(20000);
    // Standard error is added so that a failed assert's traceback, with the unexpected tile,
    // appears in the test's message.
    return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError())
        .trimmed();
}

struct RealDock {
    const char* file;
    int pinned;
    const char* firstLabel;
    // GoogleTest finds this by argument lookup and prints the file name in place of the struct's
    // raw bytes.
    friend void PrintTo(const RealDock& c, std::ostream* out) { *out << c.file; }
};

class RealDockFiles : public ::testing::TestWithParam<RealDock> {
  protected:
    void SetUp() override {
        original =
            QStringLiteral(CORVELLA_TEST_DATA "/realworld/") + QString::fromLatin1(GetParam().file);
        writeAll(dockFile(), readAll(original));
    }
    TempHome home;
    QString original;
};

TEST_P(RealDockFiles, InsertUpdateRemoveKeepEverythingElse) {
    const QString id = QStringLiteral("com.qorm.corvella.group.1a2b3c4d");
    // The star is one character in the label but three escaped bytes, %E2%98%85, in the tile's
    // URL, so this name exercises both forms.
    DockPrefs::insert(QStringLiteral("/Users/me/Applications/Corvella/Groups/\u2605 Work.app"),
                      QStringLiteral("\u2605 Work"), id,
                      QStringLiteral("com.qorm.corvella.newgroup"));
    EXPECT_EQ(compareWithPlistlib(original, dockFile(), QStringLiteral("inserted")),
              QStringLiteral("same"));

    // The ID stays the same while path and label change, so the tile has to be recognised by its
    // ID.
    DockPrefs::updateIfStale(
        {{id, QStringLiteral("/Users/me/Applications/Corvella/Groups/Play.app"),
          QStringLiteral("Play")}});
    const Plist tiles = DockPrefs::tiles();
    // The insertion added a tile at the end, so the size is at least one and the unsigned
    // subtraction cannot wrap.
    const plist_t last = plist_array_get_item(tiles.get(), plist_array_get_size(tiles.get()) - 1);
    EXPECT_EQ(DockPrefs::path(last),
              QStringLiteral("/Users/me/Applications/Corvella/Groups/Play.app"));

    // Removal goes by ID too, after the tile's path and label have changed; the result must equal
    // the original sample again.
    DockPrefs::remove(id);
    EXPECT_EQ(compareWithPlistlib(original, dockFile(), QStringLiteral("restored")),
              QStringLiteral("same"));
}

TEST_P(RealDockFiles, PinnedAppsListsTheAppTiles) {
    const QList<DockApp> apps = DockPrefs::pinnedApps();
    ASSERT_EQ(apps.size(), GetParam().pinned);
    // The sample with no pinned apps has no first element to read, and its label in the table is
    // unused.
    if (!apps.isEmpty()) {
        EXPECT_EQ(apps.first().label, QString::fromUtf8(GetParam().firstLabel));
    }
    // Bytes are compared here because even a rewrite with equal data would count as a change.
    EXPECT_EQ(readAll(dockFile()), readAll(original)) << "reading never writes";
}

INSTANTIATE_TEST_SUITE_P(Macs, RealDockFiles,
                         ::testing::Values(RealDock{"dock-export-1.plist", 6, "Arc"},
                                           RealDock{"dock-export-2.plist", 16, "Launchpad"},
                                           RealDock{"dock-export-3.plist", 1, "Mail"},
                                           RealDock{"dock-export-4.plist", 0, ""},
                                           RealDock{"dock-export-5.plist", 16, "App Store"},
                                           RealDock{"dock-binary-1.plist", 10, "Launchpad"},
                                           RealDock{"dock-binary-2.plist", 9, "Launchpad"}),
                         [](const auto& test) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "dock-export-1.plist" is cut to "dock-export-1" and becomes
                             // "dock_export_1".
                             std::string name = test.param.file;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace

// GNOME Shell's favourites in real dconf on a private session bus, read back through gsettings.
#include "dock/GnomeDock.h"
#include "DesktopSession.h"
#include "launcher/Printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Seeds a list of favourites, lets a GnomeDock act on it, and compares the whole list afterwards,
// so a lost or reordered neighbour fails a test as surely as a misplaced tile. The desktop session
// is shared by the tests and cleaned before each one, while the dock object is new every time.
// Tests that need ids resolved to applications first write desktop entries into the session's
// home. The tests that break the settings seed the list first and restore the environment before
// reading it back, because the gsettings calls need working settings too.
const QString kGroup = QStringLiteral("com.qorm.corvella.group.1a2b");

// GoogleTest builds the members before it calls SetUp, so `dock` already exists when the session
// is cleaned.
class GnomeDockTest : public ::testing::Test {
  protected:
    void SetUp() override { session.clean(); }

    // The value is GVariant text, a bracketed list of single-quoted strings. The tool's output is
    // dropped here, so a value it rejects shows only in a later comparison.
    void setFavourites(const QString& value) const {
        session.run(QStringLiteral("gsettings"),
                    {QStringLiteral("set"), QStringLiteral("org.gnome.shell"),
                     QStringLiteral("favorite-apps"), value});
    }
    // Returns the list as gsettings prints it. Expected values are compared as text, so their
    // quotes and the space after each comma matter.
    QString favourites() const {
        return session.run(QStringLiteral("gsettings"),
                           {QStringLiteral("get"), QStringLiteral("org.gnome.shell"),
                            QStringLiteral("favorite-apps")});
    }
    // Takes a path below the home instead of an id, because the tests need entries in two data
    // folders and in a subfolder. The returned absolute path is what the dock uses to identify an
    // app.
    QString app(const QString& relative, const QString& name) const {
        const QString path = session.home().file(relative);
        writeAll(path,
                 "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=/bin/true\n");
        return path;
    }

    DesktopSession& session = DesktopSession::current();
    GnomeDock dock;
};

// A null `before` asks for no neighbour; `expected` is the complete list after the insertion.
struct InsertCase {
    const char* name;
    const char* before;
    const char* expected;
};

class GnomeInsert : public GnomeDockTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(GnomeInsert, TileGoesBeforeItsNeighbourAndOthersKeepTheirOrder) {
    // The group already stands second, so the insertion has to move it without leaving a
    // duplicate. 'gone.desktop' has no entry file and must still keep its place.
    setFavourites(QStringLiteral("['org.gnome.Nautilus.desktop', 'com.qorm.corvella.group.1a2b"
                                 ".desktop', 'firefox-esr.desktop', "
                                 "'com.qorm.corvella.newgroup.desktop', 'gone.desktop']"));
    const char* const before = GetParam().before;
    dock.insert({kGroup, QStringLiteral("/g/W.app"), QStringLiteral("W")},
                before ? std::optional(QString::fromLatin1(before)) : std::nullopt);
    EXPECT_EQ(favourites(), QString::fromLatin1(GetParam().expected));
    EXPECT_TRUE(dock.contains(kGroup));
}

// With the group taken out, the list is Nautilus, firefox-esr, newgroup, gone. "BeforePlus" puts
// the group back at index 2, ahead of newgroup. A neighbour that isn't in the list gives the same
// result as no neighbour: the group goes last.
INSTANTIATE_TEST_SUITE_P(
    Orders, GnomeInsert,
    ::testing::Values(InsertCase{"BeforePlus", "com.qorm.corvella.newgroup",
                                 "['org.gnome.Nautilus.desktop', 'firefox-esr.desktop', "
                                 "'com.qorm.corvella.group.1a2b.desktop', "
                                 "'com.qorm.corvella.newgroup.desktop', 'gone.desktop']"},
                      InsertCase{"AtEnd", nullptr,
                                 "['org.gnome.Nautilus.desktop', 'firefox-esr.desktop', "
                                 "'com.qorm.corvella.newgroup.desktop', 'gone.desktop', "
                                 "'com.qorm.corvella.group.1a2b.desktop']"},
                      InsertCase{"MissingNeighbour", "com.qorm.corvella.group.none",
                                 "['org.gnome.Nautilus.desktop', 'firefox-esr.desktop', "
                                 "'com.qorm.corvella.newgroup.desktop', 'gone.desktop', "
                                 "'com.qorm.corvella.group.1a2b.desktop']"}),
    [](const auto& test) { return std::string(test.param.name); });

// The answer for many bundles at once is contains' answer for each, from one read of the key.
TEST_F(GnomeDockTest, HeldAnswersAsContainsDoesForEachBundle) {
    // Two odd members test the suffix rule: one id lacks ".desktop", and one is nothing but
    // ".desktop".
    setFavourites(QStringLiteral("['org.gnome.Nautilus.desktop', 'com.qorm.corvella.group.1a2b"
                                 ".desktop', 'com.qorm.corvella.newgroup.desktop', "
                                 "'com.qorm.corvella.group.bare', '.desktop']"));
    const QStringList asked = {kGroup,
                               QStringLiteral("com.qorm.corvella.newgroup"),
                               QStringLiteral("org.gnome.Nautilus"),
                               QStringLiteral("com.qorm.corvella.group.bare"),
                               QStringLiteral("com.qorm.corvella.group.absent"),
                               QStringLiteral("org.gnome.Nautilus.desktop"),
                               QString()};

    const QSet<QString> held = dock.held(asked);
    // A bundle is held when its id plus ".desktop" is in the list. So the empty id matches
    // '.desktop', the bare member matches nothing, and "org.gnome.Nautilus.desktop" fails because
    // it would need the suffix twice.
    EXPECT_EQ(held, QSet<QString>({kGroup, QStringLiteral("com.qorm.corvella.newgroup"),
                                   QStringLiteral("org.gnome.Nautilus"), QString()}));
    for (const QString& bundleID : asked)
        EXPECT_EQ(held.contains(bundleID), dock.contains(bundleID)) << bundleID.toStdString();
}

TEST_F(GnomeDockTest, PinnedAppsResolveIdsAndRemoveAppsTakesTheirIds) {
    const QString files =
        app(QStringLiteral(".local/share/applications/org.gnome.Nautilus.desktop"),
            QStringLiteral("Files"));
    // The id of an entry in a subfolder joins the folder and file name with a dash, so
    // kde/kate.desktop is listed as 'kde-kate.desktop'.
    const QString kate =
        app(QStringLiteral(".system-share/applications/kde/kate.desktop"), QStringLiteral("Kate"));
    const QString firefox = app(QStringLiteral(".system-share/applications/firefox-esr.desktop"),
                                QStringLiteral("Firefox"));
    // The group's own entry exists and would resolve, so its absence from the pinned apps below
    // shows that Corvella's tiles are left out on purpose.
    app(QStringLiteral(".local/share/applications/com.qorm.corvella.group.1a2b.desktop"),
        QStringLiteral("Work"));
    setFavourites(QStringLiteral("['kde-kate.desktop', 'gone.desktop', "
                                 "'com.qorm.corvella.group.1a2b.desktop', "
                                 "'org.gnome.Nautilus.desktop', 'firefox-esr.desktop']"));

    // The result follows the favourites' order, not the order in which the entries were written,
    // and skips 'gone.desktop', which has no file.
    const QList<DockApp> expected = {{kate, QStringLiteral("Kate")},
                                     {files, QStringLiteral("Files")},
                                     {firefox, QStringLiteral("Firefox")}};
    EXPECT_EQ(dock.pinnedApps(), expected);

    // Only kate counts. The firefox path with an extra "x" must not match by prefix, and the
    // group's path is refused although the group is pinned.
    EXPECT_EQ(
        dock.removeApps({kate, firefox + QStringLiteral("x"),
                         session.home().file(QStringLiteral(
                             ".local/share/applications/com.qorm.corvella.group.1a2b.desktop"))}),
        1);
    EXPECT_EQ(favourites(),
              QStringLiteral("['gone.desktop', 'com.qorm.corvella.group.1a2b.desktop', "
                             "'org.gnome.Nautilus.desktop', 'firefox-esr.desktop']"));

    // The result tells whether a tile was there to remove, so the second call returns false.
    EXPECT_TRUE(dock.remove(kGroup));
    EXPECT_FALSE(dock.remove(kGroup));
    EXPECT_EQ(
        favourites(),
        QStringLiteral("['gone.desktop', 'org.gnome.Nautilus.desktop', 'firefox-esr.desktop']"));
    // This dock reports neither an orientation nor a window, even with the settings working.
    EXPECT_EQ(dock.geometry().orientation, QString());
    EXPECT_EQ(dock.geometry().window, std::nullopt);
}

// `make` spoils the process environment that the dock reads its settings through; it is a plain
// function pointer, so the lambdas can't capture anything.
struct SettingsCase {
    const char* name;
    void (*make)(const QString& home);
};

class GnomeWithoutSettings : public GnomeDockTest,
                             public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(GnomeWithoutSettings, NothingIsWrittenOrSaid) {
    // Has to come before `make`, while gsettings can still reach the real key.
    setFavourites(QStringLiteral("['org.gnome.Nautilus.desktop']"));
    GetParam().make(session.home().path());
    StderrCapture errors;

    // These calls cover both writing and reading. Nautilus really is in the list, so a removal
    // that got through would show in the last comparison.
    dock.insert({kGroup, QStringLiteral("/g/W.app"), QStringLiteral("W")}, std::nullopt);
    dock.remove(QStringLiteral("org.gnome.Nautilus"));
    dock.removeApps({session.home().file(QStringLiteral("x.desktop"))});
    dock.pinnedApps();

    EXPECT_EQ(errors.text(), QByteArray());
    // The captured errors are checked first; then gsettings needs the real schema and bus back to
    // show the list that was actually stored.
    session.restoreEnvironment();
    EXPECT_EQ(favourites(), QStringLiteral("['org.gnome.Nautilus.desktop']"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GnomeWithoutSettings,
    ::testing::Values(SettingsCase{"ForeignSchema",
                                   [](const QString& home) {
                                       // The schema has the right id, path and key name, but the
                                       // key holds one string instead of a list of strings.
                                       // Finding the key isn't enough: its type has to be checked
                                       // before it is read or written.
                                       qputenv(
                                           "GSETTINGS_SCHEMA_DIR",
                                           QFile::encodeName(compileSchema(
                                               home + QStringLiteral("/foreign"),
                                               "<schemalist><schema id='org.gnome.shell' "
                                               "path='/org/gnome/shell/'><key name='favorite-apps' "
                                               "type='s'><default>''</default></key></schema>"
                                               "</schemalist>")));
                                   }},
                      SettingsCase{"NoSessionBus",
                                   [](const QString&) { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

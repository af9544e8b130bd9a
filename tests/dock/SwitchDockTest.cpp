// Switching docks moves Corvella's own tiles, and only those, from one real dock to the other:
// the Mac-format preferences of Corvella's Dock and GNOME Shell's favourites in a private session.
#include "DesktopSession.h"
#include "dock/DockPrefs.h"
#include "model/GroupNames.h"
#include "platform/AppBundle.h"
#include "store/Store.h"

#include <gtest/gtest.h>

namespace {

// Follows one set of tiles from the Mac-format dock to GNOME's favourites and back, with foreign
// entries in both docks as controls. The test seeds the two docks and stores the choice of dock
// before it builds the Store, then works through the Store alone. After each switch it reads both
// docks independently, through DockPrefs and gsettings, so a tile left behind, duplicated or out
// of order shows up on one side or the other.
class SwitchDockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session.clean();
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"));
    }

    // Returns the list as gsettings prints it, so the expected strings must match its quotes and
    // spacing.
    QString favourites() const {
        return session.run(QStringLiteral("gsettings"),
                           {QStringLiteral("get"), QStringLiteral("org.gnome.shell"),
                            QStringLiteral("favorite-apps")});
    }
    static QStringList macTiles() {
        QStringList ids;
        const Plist tiles = DockPrefs::tiles();
        // A tile without a bundle ID becomes an empty string instead of being skipped, so an
        // unexpected tile still upsets the comparison.
        for (uint32_t i = 0; i < plist_array_get_size(tiles.get()); ++i)
            ids.append(
                DockPrefs::bundleID(plist_array_get_item(tiles.get(), i)).value_or(QString()));
        return ids;
    }

    DesktopSession& session = DesktopSession::current();
};

TEST_F(SwitchDockTest, MovesTheGroupsTilesAndThePlusAndLeavesEverythingElse) {
    const QString safari = QStringLiteral("com.apple.Safari");
    DockPrefs::insert(QStringLiteral("/Applications/Safari.app"), QStringLiteral("Safari"), safari,
                      std::nullopt);
    session.run(QStringLiteral("gsettings"),
                {QStringLiteral("set"), QStringLiteral("org.gnome.shell"),
                 QStringLiteral("favorite-apps"),
                 QStringLiteral("['org.gnome.Nautilus.desktop', 'firefox-esr.desktop']")});
    DockChoice::store(DockChoice::Setting::Corvella);
    Store store;
    // The plus tile goes in before any group exists, yet the expected order ends with it: each new
    // group's tile is placed ahead of it.
    store.putNewGroupInDock();
    const AppGroup work = store.create(QStringLiteral("Work"), {});
    const AppGroup play = store.create(QStringLiteral("Play"), {});
    // A group the user took out of the Dock stays out of every dock.
    DockPrefs::remove(GroupNames::bundleID(play.id));
    const QString workID = GroupNames::bundleID(work.id);
    ASSERT_EQ(macTiles(), QStringList({safari, workID, GroupNames::newGroupBundleID}));

    // The moved tiles follow the existing favourites and keep their order, work before plus. Play
    // has no tile to move, so it must not reappear.
    store.switchDock(DockChoice::Setting::Gnome);
    EXPECT_EQ(store.dock().kind(), Dock::Kind::Gnome);
    EXPECT_EQ(DockChoice::stored(), DockChoice::Setting::Gnome);
    EXPECT_EQ(macTiles(), QStringList({safari}));
    EXPECT_EQ(favourites(),
              QStringLiteral("['org.gnome.Nautilus.desktop', 'firefox-esr.desktop', '%1.desktop', "
                             "'com.qorm.corvella.newgroup.desktop']")
                  .arg(workID));

    // The next group goes into the dock now in use.
    const AppGroup notes = store.create(QStringLiteral("Notes"), {});
    const QString notesID = GroupNames::bundleID(notes.id);
    EXPECT_EQ(favourites(),
              QStringLiteral("['org.gnome.Nautilus.desktop', 'firefox-esr.desktop', '%1.desktop', "
                             "'%2.desktop', 'com.qorm.corvella.newgroup.desktop']")
                  .arg(workID, notesID));

    // Notes was created while GNOME's dock was in use and has never had a tile in the other one,
    // so this also proves that the way back carries newer groups.
    store.switchDock(DockChoice::Setting::Corvella);
    EXPECT_EQ(macTiles(), QStringList({safari, workID, notesID, GroupNames::newGroupBundleID}));
    EXPECT_EQ(favourites(),
              QStringLiteral("['org.gnome.Nautilus.desktop', 'firefox-esr.desktop']"));
    EXPECT_TRUE(session.busRunning());
}

} // namespace

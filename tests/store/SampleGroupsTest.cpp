// Sample groups in the shared store, as pictures of the panel use them: answered, never acted
// on. A program of its own, since showing them is for the rest of the process.
#include "store/Store.h"

#include "model/CVError.h"
#include "model/ModelEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(SampleGroups, AreAnsweredWhileNothingOfTheUsersIsWrittenMovedOrRemoved) {
    ModelEnvironment environment;
    const TempHome& home = environment.home;
    const QString app = makeAppBundle(home.file(QStringLiteral("Apps")), QStringLiteral("A"));
    // The user's own group, with its file, launcher and Dock tile.
    const AppGroup mine = Store().create(QStringLiteral("Mine"), {app});
    const auto before = filesBelow(home.path());

    const QList<AppGroup> samples{{QStringLiteral("demo"), QStringLiteral("Everyday"), {app}},
                                  {QStringLiteral("empty"), QStringLiteral("Video Tools"), {}}};
    Store::showSampleGroups(samples);
    Store& store = Store::shared();
    EXPECT_EQ(store.groups(), samples);
    EXPECT_EQ(store.group(QStringLiteral("empty")), samples[1]);
    EXPECT_EQ(store.group(mine.id), std::nullopt);

    try {
        store.create(QStringLiteral("Other"), {app});
        ADD_FAILURE() << "a group was created";
    } catch (const CVError& error) {
        EXPECT_EQ(error.message, QStringLiteral("Sample groups can't be changed"));
    }
    for (const QString& id : {QStringLiteral("demo"), mine.id}) {
        store.add({home.file(QStringLiteral("Apps/B.app"))}, id);
        store.move(app, std::nullopt, id);
        store.remove(app, id);
        store.rename(id, QStringLiteral("Renamed"));
        store.putInDock(id);
        store.deleteGroup(id);
    }
    store.setPrefix(QStringLiteral("\u2605 "));
    store.rebuildAll();
    store.reconcile();
    store.save();

    EXPECT_EQ(store.groups(), samples);
    EXPECT_EQ(filesBelow(home.path()), before);
}

} // namespace

// The root view's choice of content, and the missing-group view.
#include "views/PanelRoot.h"

#include "panel/PanelState.h"
#include "views/GroupView.h"
#include "views/MissingGroupView.h"
#include "views/NewGroupView.h"
#include "views/ViewFixtures.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

QStringList texts(QWidget* view) {
    QStringList shown;
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view))
            shown.append(label->text());
    return shown;
}

TEST(PanelRoot, GroupTheStoreDoesNotHoldShowsTheMissingView) {
    viewsHome();
    PanelState state;
    state.setMode(PanelState::Mode::group(QStringLiteral("0badc0de")));
    PanelRoot root(state, false);
    ASSERT_TRUE(dynamic_cast<MissingGroupView*>(root.content()));
    EXPECT_EQ(root.sizeHint().width(), 260);
    EXPECT_EQ(texts(root.content()),
              QStringList({QStringLiteral("This group was deleted"),
                           QStringLiteral("You can drag its icon out of the Dock.")}));
    EXPECT_TRUE(root.content()->findChildren<QAbstractButton*>().isEmpty());
    writePicture(root, QStringLiteral("missing"));
}

TEST(PanelRoot, FollowsTheModeAndTheStore) {
    const AppGroup group = makeGroup({sampleApp(0)});
    PanelState state;
    PanelRoot root(state, false);
    EXPECT_TRUE(qobject_cast<NewGroupView*>(root.content()));
    state.setMode(PanelState::Mode::group(group.id));
    settle();
    auto* view = qobject_cast<GroupView*>(root.content());
    ASSERT_TRUE(view);
    // A store change reaches the same view with the new record.
    Store::shared().rename(group.id, group.name + QStringLiteral(" Renamed"));
    settle();
    EXPECT_EQ(root.content(), view);
    EXPECT_EQ(view->group().name, group.name + QStringLiteral(" Renamed"));
    Store::shared().deleteGroup(group.id);
    settle();
    EXPECT_TRUE(dynamic_cast<MissingGroupView*>(root.content()));
}

} // namespace

// The root view's choice of content, and the missing-group view.
#include "views/PanelRoot.h"

#include "panel/PanelState.h"
#include "views/FromDockView.h"
#include "views/GroupView.h"
#include "views/MissingGroupView.h"
#include "views/NewGroupView.h"
#include "views/ViewFixtures.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// Texts of the labels not hidden within the view, in the order findChildren gives them. It works
// for a root that was never shown, since isVisibleTo looks no higher than `view`.
QStringList texts(QWidget* view) {
    QStringList shown;
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view))
            shown.append(label->text());
    return shown;
}

class MissingGroup : public testing::TestWithParam<PanelState::Mode> {};

TEST_P(MissingGroup, ExplainsAndOffersNothing) {
    viewsHome();
    PanelState state;
    state.setMode(GetParam());
    PanelRoot root(state, false);
    ASSERT_TRUE(dynamic_cast<MissingGroupView*>(root.content()));
    EXPECT_EQ(root.sizeHint().width(), 260);
    EXPECT_EQ(texts(root.content()),
              QStringList({QStringLiteral("This group was deleted"),
                           QStringLiteral("You can drag its icon out of the Dock.")}));
    EXPECT_TRUE(root.content()->findChildren<QAbstractButton*>().isEmpty());
    // Both modes write to the same file name, so the later run replaces the earlier picture.
    writePicture(root, QStringLiteral("missing"));
}

// No group has this made-up id, so both modes must end at the same view.
INSTANTIATE_TEST_SUITE_P(Modes, MissingGroup,
                         testing::Values(PanelState::Mode::group(QStringLiteral("0badc0de")),
                                         PanelState::Mode::fromDock(QStringLiteral("0badc0de"))),
                         [](const auto& tested) {
                             // GoogleTest needs a different name for each case, so a third kind of
                             // mode would need its own branch here.
                             return tested.param.kind == PanelState::Mode::Kind::Group
                                        ? std::string("Group")
                                        : std::string("FromDock");
                         });

// Takes one root through four contents: new group, group, Dock picker, missing group. Each change
// is followed by settle(), because the root may update its content only once the event loop runs.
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
    // The same pointer shows that a rename updates the view in place and does not build another.
    EXPECT_EQ(root.content(), view);
    EXPECT_EQ(view->group().name, group.name + QStringLiteral(" Renamed"));
    state.setMode(PanelState::Mode::fromDock(group.id));
    settle();
    auto* picker = qobject_cast<FromDockView*>(root.content());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->group().id, group.id);
    // The mode still names the group here; its removal from the store alone must bring up the
    // missing-group view.
    Store::shared().deleteGroup(group.id);
    settle();
    EXPECT_TRUE(dynamic_cast<MissingGroupView*>(root.content()));
}

} // namespace

// The new-group form with the real store: its apps row, creating a group, refusals, and apps
// dropped on it.
#include "views/NewGroupView.h"

#include "panel/PanelState.h"
#include "views/GroupView.h"
#include "views/PanelRoot.h"
#include "views/ViewFixtures.h"
#include "views/ViewStyle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the new-group form inside a PanelRoot with typed keys, clicks and drops, then checks the
// form, the PanelState and the Store. The state carries the prefilled apps and the mode. A
// successful create adds a group to the store, empties the prefill and switches the mode, after
// which the root shows a GroupView instead. That swap is queued, so a test must settle before
// looking at the new content. The store lasts for the whole program, so tests compare counts or
// take the last group, never assuming an empty store.
struct AppsRowCase {
    const char* name;
    int apps;
    int icons;
    QString text;
};

class NewGroupAppsRow : public testing::TestWithParam<AppsRowCase> {};

TEST_P(NewGroupAppsRow, ShowsSevenIconsAtMostAndCountsTheRest) {
    PanelState state;
    // Set before the root is built, so the form starts with these apps and no event loop has to
    // run. sampleApp has 14 names, so a case may ask for at most 14 apps.
    state.setPrefill(sampleApps(GetParam().apps));
    PanelRoot root(state, false);
    auto* view = qobject_cast<NewGroupView*>(root.content());
    ASSERT_TRUE(view);
    EXPECT_EQ(root.sizeHint().width(), 300);
    EXPECT_EQ(view->rowIcons().size(), GetParam().icons);
    // Comparing the paths also fixes the order: the icons are the first apps of the prefill.
    EXPECT_EQ(view->rowIcons(), sampleApps(GetParam().icons));
    EXPECT_EQ(view->rowText(), GetParam().text);
    EXPECT_EQ(view->chooseButton()->text(), QStringLiteral("Choose Apps\u2026"));
}

// Seven and Eight sit on either side of the limit: seven apps fit and leave the text empty, while
// eight leave 8 - 7 = 1, shown as "+1".
INSTANTIATE_TEST_SUITE_P(Apps, NewGroupAppsRow,
                         testing::Values(AppsRowCase{"None", 0, 0,
                                                     QStringLiteral("Add apps now or later.")},
                                         AppsRowCase{"Seven", 7, 7, QString()},
                                         AppsRowCase{"Eight", 8, 7, QStringLiteral("+1")},
                                         AppsRowCase{"Twelve", 12, 7, QStringLiteral("+5")}),
                         CaseName());

class NewGroupCreate : public testing::Test {
  protected:
    void SetUp() override {
        viewsHome();
        root = std::make_unique<PanelRoot>(state, false);
        root->show();
        view = qobject_cast<NewGroupView*>(root->content());
        ASSERT_TRUE(view);
    }
    // Finds the message as a user would, by its red text, so a test can compare what is drawn with
    // what error() reports. isVisibleTo ignores whether the window itself is shown but skips a
    // label that is hidden within the form.
    std::optional<QString> shownError() const {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view) && label->palette().color(QPalette::WindowText) ==
                                                ViewStyle::errorRed(view->palette()))
                return label->text();
        return std::nullopt;
    }

    // Declared before root, so it is destroyed after the root built on it.
    PanelState state;
    std::unique_ptr<PanelRoot> root;
    // Taken once in SetUp. After a create has swapped the content, ask root->content() again
    // instead.
    NewGroupView* view = nullptr;
};

TEST_F(NewGroupCreate, EmptyNameIsRefusedAndTypingClearsTheMessage) {
    const qsizetype before = Store::shared().groups().size();
    QTest::keyClicks(view->nameField(), QStringLiteral("   "));
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    EXPECT_EQ(view->error(), Store::shared().validate(QStringLiteral("   ")));
    EXPECT_EQ(shownError(), view->error());
    EXPECT_EQ(Store::shared().groups().size(), before);
    // The field now holds three spaces and an x; the message goes without another Return.
    QTest::keyClicks(view->nameField(), QStringLiteral("x"));
    EXPECT_FALSE(view->error());
    EXPECT_FALSE(shownError());
}

TEST_F(NewGroupCreate, CreatingSwitchesToTheNewGroupAndEmptiesThePrefill) {
    state.setPrefill({sampleApp(4), sampleApp(5)});
    settle();
    QTest::keyClicks(view->nameField(), QStringLiteral("Video Tools"));
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    const AppGroup made = Store::shared().groups().last();
    EXPECT_EQ(made.name, QStringLiteral("Video Tools"));
    EXPECT_EQ(made.apps, QStringList({sampleApp(4), sampleApp(5)}));
    // The mode has changed by the time the click returns; only the content needs the settle below.
    EXPECT_EQ(state.mode(), PanelState::Mode::group(made.id));
    EXPECT_TRUE(state.prefill().isEmpty());
    settle();
    auto* shown = qobject_cast<GroupView*>(root->content());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->group().id, made.id);
}

TEST_F(NewGroupCreate, AStoreRefusalKeepsTheNameAndTheApps) {
    // makeGroup numbers its names, so the clash is with this very group.
    const AppGroup existing = makeGroup({});
    state.setPrefill({sampleApp(1)});
    QTest::keyClicks(view->nameField(), existing.name);
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    EXPECT_EQ(view->error(), QStringLiteral("You already have a group called ") + existing.name);
    EXPECT_EQ(view->nameField()->text(), existing.name);
    EXPECT_EQ(state.prefill(), QStringList{sampleApp(1)});
    EXPECT_EQ(state.mode(), PanelState::Mode::newGroup());
}

TEST_F(NewGroupCreate, ComingOnScreenAgainEmptiesTheField) {
    QTest::keyClicks(view->nameField(), QStringLiteral("half typed"));
    QTest::keyClick(view->nameField(), Qt::Key_Return); // fine name, but let it be refused:
    root->hide();
    root->show();
    EXPECT_TRUE(view->nameField()->text().isEmpty());
    EXPECT_FALSE(view->error());
}

TEST_F(NewGroupCreate, DroppedAppsJoinThePrefillOnceEach) {
    state.setPrefill({sampleApp(0)});
    QMimeData data;
    const QString document = viewsHome().file(QStringLiteral("Drops/Letter.txt"));
    writeAll(document, "Dear");
    // One new app, one already in the prefill and one plain document: only the first is added,
    // giving 1 + 1 = 2.
    data.setUrls({QUrl::fromLocalFile(sampleApp(1)), QUrl::fromLocalFile(sampleApp(0)),
                  QUrl::fromLocalFile(document)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(view->dropTarget());
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &dropped);
    EXPECT_FALSE(view->dropTarget());
    EXPECT_TRUE(dropped.isAccepted());
    ASSERT_TRUE(waitFor([&] { return state.prefill().size() == 2; }));
    EXPECT_EQ(state.prefill(), QStringList({sampleApp(0), sampleApp(1)}));
}

TEST_F(NewGroupCreate, TabReachesTheButtonsInOrderAndSpacePressesThem) {
    root->activateWindow();
    // Without an active window focusWidget() can be null, and the key clicks below need a widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    view->nameField()->setFocus();
    QTest::keyClicks(view->nameField(), QStringLiteral("Keyboard Made"));
    QStringList order;
    // Three steps reach the buttons; the fourth wraps round to the name field, which is no
    // QPushButton and so is recorded as "field".
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        order.append(button ? button->text() : QStringLiteral("field"));
    }
    EXPECT_EQ(order, QStringList({QStringLiteral("Choose Apps…"), QStringLiteral("Cancel"),
                                  QStringLiteral("Create Group"), QStringLiteral("field")}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), view->createButton());
    QTest::keyClick(view->createButton(), Qt::Key_Space);
    EXPECT_EQ(Store::shared().groups().last().name, QStringLiteral("Keyboard Made"));
    EXPECT_EQ(state.mode(), PanelState::Mode::group(Store::shared().groups().last().id));
}

TEST(NewGroupPictures, Written) {
    // Needed here because the first count is 0, and sampleApps(0) never reaches the call that sets
    // up the home.
    viewsHome();
    for (const int count : {0, 12}) {
        PanelState state;
        state.setPrefill(sampleApps(count));
        PanelRoot root(state, true);
        writePicture(root, QStringLiteral("new-%1-apps").arg(count));
    }
}

} // namespace

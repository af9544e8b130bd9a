// What assistive technology reads from the panel's views, through Qt's accessibility: the names,
// roles and states of tiles, buttons and fields.
#include "panel/PanelState.h"
#include "views/AddCell.h"
#include "views/AppCell.h"
#include "views/DockPickCell.h"
#include "views/FromDockView.h"
#include "views/GroupView.h"
#include "views/NewGroupView.h"
#include "views/PanelRoot.h"
#include "views/SymbolButton.h"
#include "views/ViewFixtures.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>

namespace {

enum class Shown { Group, NewForm, Picker };

// A root view showing one of the views, with the group of Alpha and Bravo; the picker offers
// Alpha (in the group), Charlie (picked) and Delta.
class Panel {
  public:
    // The group holds apps 0 and 1, so of the demo Dock's three apps, 0 is already a member, 2 is
    // picked in advance and 3 is neither. The group is made first because two of the modes need
    // its id.
    explicit Panel(Shown shown) {
        group = makeGroup(sampleApps(2));
        FromDockView::demo() = FromDockView::Demo{{DockApp{sampleApp(0), QStringLiteral("Alpha")},
                                                   DockApp{sampleApp(2), QStringLiteral("Charlie")},
                                                   DockApp{sampleApp(3), QStringLiteral("Delta")}},
                                                  {sampleApp(2)}};
        state.setMode(shown == Shown::NewForm  ? PanelState::Mode::newGroup()
                      : shown == Shown::Picker ? PanelState::Mode::fromDock(group.id)
                                               : PanelState::Mode::group(group.id));
        root = std::make_unique<PanelRoot>(state, false);
        root->show();
        settle();
    }
    // The demo Dock is shared by the whole program, so it is emptied here; otherwise the next test
    // would start with this one's apps.
    ~Panel() { FromDockView::demo().reset(); }

    // Returns the first widget of type T that satisfies the condition, searching at any depth
    // below the root, or null when there is none; callers have to check.
    template <typename T> T* find(const std::function<bool(T*)>& which) const {
        for (T* widget : root->findChildren<T*>())
            if (which(widget))
                return widget;
        return nullptr;
    }

    AppGroup group;
    PanelState state;
    // Declared last, so the root is destroyed before the state it was built with.
    std::unique_ptr<PanelRoot> root;
};

struct NameCase {
    const char* name;
    Shown shown;
    // A function and not a widget, because the cases are built before any panel exists; the test
    // body calls it on its own panel.
    std::function<QWidget*(const Panel&)> find;
    QString accessibleName;
    QAccessible::Role role;
    // For a check box: whether it is checked, and whether it can be used.
    std::optional<bool> checked = std::nullopt;
    // Compared in every case, so a control that leaves this at false must also report itself as
    // usable.
    bool disabled = false;
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const NameCase& tested, std::ostream* out) {
    *out << tested.name;
}

QWidget* appTile(const Panel& panel, const QString& name) {
    return panel.find<AppCell>([&](AppCell* cell) { return cell->name() == name; });
}

QWidget* addTile(const Panel& panel, const QString& title) {
    return panel.find<AddCell>([&](AddCell* cell) { return cell->text() == title; });
}

// These buttons are told apart by their symbol, such as "pencil" or "trash"; the name a screen
// reader reads is what the test checks, so it is not used for the search.
QWidget* symbolButton(const Panel& panel, const QString& symbol) {
    return panel.find<SymbolButton>(
        [&](SymbolButton* button) { return button->symbol() == symbol; });
}

QWidget* pushButton(const Panel& panel, const QString& title) {
    return panel.find<QPushButton>([&](QPushButton* button) { return button->text() == title; });
}

QWidget* pickCell(const Panel& panel, const QString& label) {
    return panel.find<DockPickCell>([&](DockPickCell* cell) { return cell->app().label == label; });
}

// Takes the first line edit below the root, whatever it is; the expected name and role then show
// whether it is the right one.
QWidget* nameField(const Panel& panel) {
    return panel.find<QLineEdit>([](QLineEdit*) { return true; });
}

class AccessibleNames : public testing::TestWithParam<NameCase> {};

TEST_P(AccessibleNames, NameTheControlAndItsRole) {
    const NameCase& tested = GetParam();
    const Panel panel(tested.shown);
    QWidget* widget = tested.find(panel);
    // A lookup that finds nothing ends the case here, before the null pointer reaches the
    // accessibility calls.
    ASSERT_TRUE(widget);
    // Qt keeps the interface and its lifetime, so it is not deleted here.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(QAccessible::Name), tested.accessibleName);
    EXPECT_EQ(shown->role(), tested.role);
    // Asks whether a value was given, not whether it is true: the case "UnpickedCell" holds false
    // and still gets both checks, while a button holds nothing and skips them.
    if (tested.checked) {
        EXPECT_TRUE(shown->state().checkable);
        // The state's fields are single bits, so they are turned into bool to compare and print as
        // true or false.
        EXPECT_EQ(bool(shown->state().checked), *tested.checked);
    }
    EXPECT_EQ(bool(shown->state().disabled), tested.disabled);
}

// The last two values of a row are the checked and disabled states. "CellInGroup" has false and
// true: an app already in the group is shown unchecked and cannot be used.
INSTANTIATE_TEST_SUITE_P(
    Controls, AccessibleNames,
    testing::Values(
        NameCase{"AppTile", Shown::Group,
                 [](const Panel& p) { return appTile(p, QStringLiteral("Bravo")); },
                 QStringLiteral("Bravo"), QAccessible::Button},
        NameCase{"AddAppsTile", Shown::Group,
                 [](const Panel& p) { return addTile(p, QStringLiteral("Add Apps")); },
                 QStringLiteral("Add Apps"), QAccessible::Button},
        NameCase{"FromDockTile", Shown::Group,
                 [](const Panel& p) { return addTile(p, QStringLiteral("From Dock")); },
                 QStringLiteral("From Dock"), QAccessible::Button},
        NameCase{"RenameButton", Shown::Group,
                 [](const Panel& p) { return symbolButton(p, QStringLiteral("pencil")); },
                 QStringLiteral("Rename group"), QAccessible::Button},
        NameCase{"DeleteButton", Shown::Group,
                 [](const Panel& p) { return symbolButton(p, QStringLiteral("trash")); },
                 QStringLiteral("Delete group"), QAccessible::Button},
        NameCase{"RemoveButton", Shown::Group,
                 [](const Panel& p) -> QWidget* {
                     // The button is reached through its tile. The cast holds because appTile
                     // searches only among AppCells, and a missing tile is passed on as null for
                     // the test's assertion to report.
                     auto* tile = static_cast<AppCell*>(appTile(p, QStringLiteral("Alpha")));
                     return tile ? tile->removeButton() : nullptr;
                 },
                 QStringLiteral("Remove from group"), QAccessible::Button},
        NameCase{"GroupNameField", Shown::Group, nameField, QStringLiteral("Group name"),
                 QAccessible::EditableText},
        NameCase{"NewGroupField", Shown::NewForm, nameField, QStringLiteral("Group name"),
                 QAccessible::EditableText},
        NameCase{"CreateButton", Shown::NewForm,
                 [](const Panel& p) { return pushButton(p, QStringLiteral("Create Group")); },
                 QStringLiteral("Create Group"), QAccessible::Button},
        NameCase{"CancelButton", Shown::NewForm,
                 [](const Panel& p) { return pushButton(p, QStringLiteral("Cancel")); },
                 QStringLiteral("Cancel"), QAccessible::Button},
        NameCase{"ChooseAppsButton", Shown::NewForm,
                 [](const Panel& p) { return pushButton(p, QStringLiteral("Choose Apps\u2026")); },
                 QStringLiteral("Choose Apps\u2026"), QAccessible::Button},
        NameCase{"PickedCell", Shown::Picker,
                 [](const Panel& p) { return pickCell(p, QStringLiteral("Charlie")); },
                 QStringLiteral("Charlie"), QAccessible::CheckBox, true},
        NameCase{"UnpickedCell", Shown::Picker,
                 [](const Panel& p) { return pickCell(p, QStringLiteral("Delta")); },
                 QStringLiteral("Delta"), QAccessible::CheckBox, false},
        NameCase{"CellInGroup", Shown::Picker,
                 [](const Panel& p) { return pickCell(p, QStringLiteral("Alpha")); },
                 QStringLiteral("Alpha"), QAccessible::CheckBox, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

// Picks a cell the way a screen reader does, by the name of an action and without mouse or
// keyboard, then checks the cell, its reported state and the form's button.
TEST(AccessiblePicker, TheToggleActionPicksTheCell) {
    const Panel panel(Shown::Picker);
    auto* cell = static_cast<DockPickCell*>(pickCell(panel, QStringLiteral("Delta")));
    ASSERT_TRUE(cell);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(cell);
    ASSERT_TRUE(shown && shown->actionInterface());
    // value(0) gives an empty string when there are no actions, so the comparison fails instead of
    // reading past the end of the list.
    EXPECT_EQ(shown->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::toggleAction());
    shown->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_TRUE(cell->picked());
    EXPECT_TRUE(shown->state().checked);
    // Charlie was picked from the start and Delta is the second, so the button's title must count
    // 2; the lookup is null if the count was not updated.
    EXPECT_TRUE(pushButton(panel, QStringLiteral("Add 2 Apps")));
}

} // namespace

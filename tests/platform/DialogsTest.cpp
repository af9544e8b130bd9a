/*
 * Runs the application chooser and the alerts as real modal dialogs and checks what they answer.
 * The tests first queue a callback with whenModalShown, then make the blocking call, whose event
 * loop runs the callback with the open dialog. The callback sends input and copies out what must
 * be checked later, and the answer is compared once the call returns. Locals captured by reference
 * stay alive throughout, because the blocking call is made in the same scope.
 */
#include "platform/Dialogs.h"

#include "platform/Apps.h"

#include "DesktopDriver.h"
#include "support/TempHome.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "launcher/Printers.h"

#include <gtest/gtest.h>

#include <optional>

using DesktopDriver::waitUntil;
using DesktopDriver::whenModalShown;
using DesktopDriver::xdotool;

namespace {

const QString kTitle = QStringLiteral("Add Apps to Group");
const QString kPrompt = QStringLiteral("Add");

// A folder with two app bundles, an application's desktop entry, a desktop entry that is no app,
// a plain file and a plain folder, in a temporary home.
struct AppsFolder {
    // Members are initialised in the order of declaration, so `home` has to come before `folder`,
    // and `folder` before the bundles made in it.
    TempHome home;
    QString folder = home.file(QStringLiteral("Apps"));
    QString a = makeAppBundle(folder, QStringLiteral("A"));
    QString b = makeAppBundle(folder, QStringLiteral("B"));
    AppsFolder() {
        writeAll(folder + QStringLiteral("/notes.txt"), "notes\n");
        writeAll(folder + QStringLiteral("/Editor.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true\n");
        // The suffix is that of an application's entry; only Type=Link tells that this one is no
        // app.
        writeAll(folder + QStringLiteral("/site.desktop"),
                 "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
        QDir().mkpath(folder + QStringLiteral("/Folder"));
    }
};

void type(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void key(const QString& name) {
    xdotool({QStringLiteral("key"), name});
}

// Finds the button by the object name inside Qt's own file dialog, so the chooser must not be a
// native one. The button keeps its Open identity even when its text is the prompt. Null when there
// is no such box.
QPushButton* acceptButton(QWidget* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
}

std::optional<QStringList> chooseIn(const QString& folder) {
    return Dialogs::chooseApps(kTitle, kPrompt, folder);
}

// Several names are typed in quotes with a space between them; a single name needs no quotes.
struct TypedCase {
    const char* name;
    const char* typed;
    QStringList expected; // bundle names in order
};

class ChooseAppsTyped : public ::testing::TestWithParam<TypedCase> {};

TEST_P(ChooseAppsTyped, ReturnAnswersTheTypedBundlesInOrder) {
    AppsFolder apps;
    whenModalShown([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), kTitle);
        EXPECT_EQ(static_cast<QFileDialog*>(dialog)->directory().absolutePath(), apps.folder);
        type(QString::fromUtf8(GetParam().typed));
        QPushButton* button = acceptButton(dialog);
        // A failed assertion here leaves only the callback. The dialog is then still open, and
        // whenModalShown closes it after its wait, so chooseIn returns.
        ASSERT_TRUE(button);
        // Typing arrives as queued events. Waiting for the button lets the dialog take in the
        // names before Return is sent.
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled() && button->text() == kPrompt; }))
            << button->text().toStdString();
        key(QStringLiteral("Return"));
    });
    const std::optional<QStringList> chosen = chooseIn(apps.folder);

    QStringList expected;
    // The cases hold bare names while the chooser answers full paths, so "A.app" becomes the
    // folder's path followed by "/A.app".
    for (const QString& name : GetParam().expected)
        expected.append(apps.folder + QLatin1Char('/') + name);
    EXPECT_EQ(chosen, std::optional(expected));
}

// BothReversed shows that the answer keeps the typed order and isn't sorted. The case names become
// part of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, ChooseAppsTyped,
    ::testing::Values(
        TypedCase{
            "Both", "\"A.app\" \"B.app\"", {QStringLiteral("A.app"), QStringLiteral("B.app")}},
        TypedCase{"BothReversed",
                  "\"B.app\" \"A.app\"",
                  {QStringLiteral("B.app"), QStringLiteral("A.app")}},
        TypedCase{"One", "B.app", {QStringLiteral("B.app")}},
        TypedCase{"DesktopEntry", "Editor.desktop", {QStringLiteral("Editor.desktop")}},
        TypedCase{"EntryAndBundle",
                  "\"Editor.desktop\" \"A.app\"",
                  {QStringLiteral("Editor.desktop"), QStringLiteral("A.app")}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DialogsTest, DoubleClickOnBundleChoosesItInsteadOfEnteringIt) {
    AppsFolder apps;
    whenModalShown([&](QWidget* dialog) {
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_TRUE(list);
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_TRUE(model);
        QRect item;
        // The file model lists a folder in the background, so the bundle has no valid rectangle in
        // the view until its row has arrived.
        ASSERT_TRUE(waitUntil([&] {
            item = list->visualRect(model->index(apps.b));
            return item.isValid();
        }));
        const QPoint centre = list->viewport()->mapToGlobal(item.center());
        // Two clicks 80 ms apart, close enough to count as a double click. Entering the bundle as
        // a folder would leave the dialog open and fail the test.
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                 QStringLiteral("1")});
    });
    EXPECT_EQ(chooseIn(apps.folder), std::optional(QStringList{apps.b}));
}

TEST(DialogsTest, EscapeAnswersNothing) {
    AppsFolder apps;
    whenModalShown([&](QWidget*) { key(QStringLiteral("Escape")); });
    EXPECT_EQ(chooseIn(apps.folder), std::nullopt);
}

// Return must leave the dialog open, so that Escape is what ends it. Had Return chosen the file,
// the answer would be a list and not nullopt.
TEST(DialogsTest, PlainFileIsNeverChosen) {
    AppsFolder apps;
    whenModalShown([&](QWidget*) {
        type(QStringLiteral("notes.txt"));
        key(QStringLiteral("Return"));
        key(QStringLiteral("Escape"));
    });
    EXPECT_EQ(chooseIn(apps.folder), std::nullopt);
}

TEST(DialogsTest, ListsDesktopEntriesAndNeverChoosesOneThatIsNoApp) {
    AppsFolder apps;
    QStringList filters;
    whenModalShown([&](QWidget* dialog) {
        // Copied while the dialog is open, because it can't be asked after chooseIn returns.
        filters = static_cast<QFileDialog*>(dialog)->nameFilters();
        // Set, not typed: typing would open the name's completions, which take the keys.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("site.desktop"));
        key(QStringLiteral("Return"));
        key(QStringLiteral("Escape"));
    });
    // This call has to come before the checks on `filters`, which is filled while it runs.
    EXPECT_EQ(chooseIn(apps.folder), std::nullopt);
    EXPECT_EQ(filters, Apps::openDialogNameFilters());
    EXPECT_EQ(filters, QStringList({QStringLiteral("Applications (*.app *.desktop)")}));
}

TEST(DialogsTest, PlainFolderIsEntered) {
    AppsFolder apps;
    QString entered;
    whenModalShown([&](QWidget* dialog) {
        type(QStringLiteral("Folder"));
        key(QStringLiteral("Return"));
        auto* files = static_cast<QFileDialog*>(dialog);
        // Events must be handled here for the typed keys to take effect before the directory is
        // read. The result isn't checked: after a timeout `entered` still holds the old folder,
        // and the comparison at the end fails.
        waitUntil([&] { return files->directory().absolutePath() != apps.folder; });
        entered = files->directory().absolutePath();
        key(QStringLiteral("Escape"));
    });
    EXPECT_EQ(chooseIn(apps.folder), std::nullopt);
    EXPECT_EQ(entered, apps.folder + QStringLiteral("/Folder"));
}

// The start folder is read before Escape, and the answer is still nullopt. Comparing with both
// paths shows that the home the dialog opens in is the temporary one.
TEST(DialogsTest, MissingStartFolderStartsInHome) {
    AppsFolder apps;
    QString start;
    whenModalShown([&](QWidget* dialog) {
        start = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
        key(QStringLiteral("Escape"));
    });
    EXPECT_EQ(chooseIn(QStringLiteral("/Applications-that-are-not-here")), std::nullopt);
    EXPECT_EQ(start, QDir::homePath());
    EXPECT_EQ(start, apps.home.path());
}

// The three Click values must stay together and in order, because the index of the button is
// computed from them.
enum class Action { Return, Escape, ClickFirst, ClickSecond, ClickThird, Close };

struct AlertCase {
    const char* name;
    QStringList buttons;
    Action action;
    // 1000 plus the button's place in `buttons`, counted from zero: the third button answers 1002.
    int expected;
};

class RunAlert : public ::testing::TestWithParam<AlertCase> {};

// Looks for the title because the box may arrange its buttons differently from the order they were
// given in. The text must match exactly; null when no button has it.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

TEST_P(RunAlert, AnswersTheButtonByItsPlace) {
    TempHome home;
    const AlertCase& c = GetParam();
    whenModalShown([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Delete the “Work” group?"));
        EXPECT_EQ(box->informativeText(),
                  QStringLiteral("Its Dock icon goes away. The apps in it aren't touched."));
        // Fatal, so no input is sent to a box with the wrong number of buttons.
        ASSERT_EQ(box->buttons().size(), c.buttons.size());
        switch (c.action) {
        case Action::Return:
            key(QStringLiteral("Return"));
            break;
        case Action::Escape:
            key(QStringLiteral("Escape"));
            break;
        case Action::ClickFirst:
        case Action::ClickSecond:
        case Action::ClickThird: {
            // ClickFirst is 2 and ClickSecond is 3, so ClickSecond gives 3 - 2 = 1. With kThree
            // that is "Don't Save", whose expected answer is 1001.
            const int index = int(c.action) - int(Action::ClickFirst);
            QAbstractButton* button = buttonTitled(box, c.buttons.at(index));
            ASSERT_TRUE(button);
            DesktopDriver::clickOn(button);
            break;
        }
        case Action::Close:
            // Closes the box without pressing a button; it must still answer as the last one.
            box->close();
            break;
        }
    });
    EXPECT_EQ(
        Dialogs::runAlert(QStringLiteral("Delete the “Work” group?"),
                          QStringLiteral("Its Dock icon goes away. The apps in it aren't touched."),
                          c.buttons, true),
        c.expected);
}

// The order matters in both lists: Return answers the first title and Escape the last.
const QStringList kTwo = {QStringLiteral("Delete Group"), QStringLiteral("Cancel")};
const QStringList kThree = {QStringLiteral("Save"), QStringLiteral("Don't Save"),
                            QStringLiteral("Cancel")};

// ClickThird may be used only with kThree, since kTwo has no title at index 2. The cases with
// three buttons tell "last" from "second", which two buttons alone can't do.
INSTANTIATE_TEST_SUITE_P(
    Answers, RunAlert,
    ::testing::Values(AlertCase{"ReturnIsFirst", kTwo, Action::Return, 1000},
                      AlertCase{"EscapeIsLast", kTwo, Action::Escape, 1001},
                      AlertCase{"ClickOnFirst", kTwo, Action::ClickFirst, 1000},
                      AlertCase{"ClickOnSecond", kTwo, Action::ClickSecond, 1001},
                      AlertCase{"ClosingIsLast", kTwo, Action::Close, 1001},
                      AlertCase{"ClickOnMiddleOfThree", kThree, Action::ClickSecond, 1001},
                      AlertCase{"ClickOnThirdOfThree", kThree, Action::ClickThird, 1002},
                      AlertCase{"EscapeIsLastOfThree", kThree, Action::Escape, 1002},
                      AlertCase{"ReturnIsFirstOfThree", kThree, Action::Return, 1000}),
    [](const auto& test) { return std::string(test.param.name); });

// showError gives nothing back to compare, so the text and the titles are copied out while the box
// is open and checked once it has gone.
TEST(DialogsTest, ShowErrorHasTheTextAndOneOkButton) {
    TempHome home;
    QString text;
    QStringList buttons;
    whenModalShown([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box);
        text = box->text();
        // A button's text may carry a mnemonic mark, so "&OK" is compared as "OK".
        for (const QAbstractButton* button : box->buttons())
            buttons.append(button->text().remove(QLatin1Char('&')));
        // Ends the box through its only button, which lets showError return.
        key(QStringLiteral("Return"));
    });
    Dialogs::showError(QStringLiteral("The application “Gone” can't be opened."));
    EXPECT_EQ(text, QStringLiteral("The application “Gone” can't be opened."));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

} // namespace

// The panel's actions with the real controller, store and dialogs on the offscreen platform; the
// modal dialogs are answered the way a user would, by pressing their buttons.
#include "panel/PanelController.h"
#include "platform/AppBundle.h"
#include "store/Store.h"
#include "support/TempHome.h"
#include "support/WhenModal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Made on the first call and shared by the tests of this program. It is held by a pointer that is
// not deleted, so its destructor doesn't run among those of other static objects at exit.
TempHome& home() {
    static TempHome* shared = new TempHome;
    return *shared;
}

QString apps() {
    return home().file(QStringLiteral("Apps"));
}

// Chooses in the app chooser as a user typing names into its name field and pressing the button
// would. The folder's
// listing loads in the background, so until it has, the chooser may not take the names yet: the
// answer is repeated until the chooser has closed.
void choose(QFileDialog* chooser, const QString& names) {
    // The names typed below are bare, such as B.app, so the chooser has to stand in the folder
    // that holds the bundles.
    chooser->setDirectory(apps());
    // As a child of the chooser the timer dies with it, so no retry can reach a chooser that has
    // been deleted.
    auto* retry = new QTimer(chooser);
    // fileNameEdit is the object name in Qt's own widget dialog. A native dialog has no such
    // child, and then no name would be filled in.
    QObject::connect(retry, &QTimer::timeout, chooser, [chooser, names] {
        if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(names);
        // QFileDialog declares accept() protected while QDialog has it public. The cast only gets
        // past the access check: the call is virtual and still runs the file dialog's version,
        // which checks the names.
        static_cast<QDialog*>(chooser)->accept();
    });
    retry->start(100);
}

// The title must match the button's text exactly. FAIL() returns from the function it stands in,
// which is why this one has to return void.
void press(QMessageBox* box, const QString& title) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    FAIL() << "no button " << title.toStdString();
}

class PanelActions : public ::testing::Test {
  protected:
    // Each test starts with a shown panel on a new group that holds only A. B exists on disk but
    // is in no group yet, which leaves it free for the tests that add apps.
    void SetUp() override {
        home();
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"));
        appA = makeAppBundle(apps(), QStringLiteral("A"));
        appB = makeAppBundle(apps(), QStringLiteral("B"));
        group = Store::shared().create(QStringLiteral("Work %1").arg(++made), {appA});
        // The mode is set before the panel is presented, so that it comes up on this group and not
        // on whatever the test before left in the shared controller.
        panel.state().setMode(PanelState::Mode::group(group.id));
        panel.present({500, 10});
        // A fatal failure in SetUp keeps the test body from running, so the bodies can take a
        // shown panel for granted.
        ASSERT_TRUE(panel.isShown());
    }
    // Runs after a failed body too, and hides the shared panel before the next test.
    void TearDown() override { panel.close(false); }

    PanelController& panel = PanelController::shared();
    AppGroup group;
    QString appA, appB;
    // GoogleTest builds a new fixture object for each test, so the count must be static to give
    // Work 1, Work 2 and so on in the one shared store.
    static inline int made = 0;
};

TEST_F(PanelActions, LaunchingAnAppThatIsGoneKeepsThePanel) {
    panel.launch(apps() + QStringLiteral("/Gone.app"));
    EXPECT_TRUE(panel.isShown());
}

TEST_F(PanelActions, LaunchingAnAppClosesThePanelAndStartsIt) {
    const QString marker = home().file(QStringLiteral("started"));
    const QString app = apps() + QStringLiteral("/Runs.app");
    writeAll(app + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
             "<string>run</string></dict></plist>");
    writeAll(app + QStringLiteral("/Contents/MacOS/run"),
             "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    // The script is started as a program, so it needs the execute bit.
    QFile::setPermissions(app + QStringLiteral("/Contents/MacOS/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    panel.launch(app);
    EXPECT_FALSE(panel.isShown());
    // The panel's closing is checked right after the call, but the app runs as its own process.
    // Its marker is awaited for up to five seconds, in steps of 20 ms.
    for (QDeadlineTimer deadline(5000); !QFileInfo::exists(marker) && !deadline.hasExpired();)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

// The answer is arranged before confirmDelete is called, because the checks right after the call
// expect the dialog to be over by then.
TEST_F(PanelActions, CancellingTheDeleteBringsThePanelBack) {
    whenModal([](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box);
        press(box, QStringLiteral("Cancel"));
    });
    panel.confirmDelete(group);
    EXPECT_TRUE(panel.isShown());
    EXPECT_TRUE(Store::shared().group(group.id));
}

TEST_F(PanelActions, ConfirmingTheDeleteDeletesTheGroupAndLeavesThePanelHidden) {
    // Copied while the box is open and compared after the call, when the box may no longer exist.
    QString text, informative;
    whenModal([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box);
        text = box->text();
        informative = box->informativeText();
        press(box, QStringLiteral("Delete Group"));
    });
    panel.confirmDelete(group);
    EXPECT_EQ(text,
              QStringLiteral("Delete the \u201C") + group.name + QStringLiteral("\u201D group?"));
    EXPECT_EQ(informative,
              QStringLiteral("Its Dock icon goes away. The apps in it aren't touched."));
    EXPECT_FALSE(panel.isShown());
    EXPECT_FALSE(Store::shared().group(group.id));
}

TEST_F(PanelActions, ChosenAppsJoinTheGroupAndThePanelComesBack) {
    QString title;
    whenModal([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(chooser);
        title = chooser->windowTitle();
        choose(chooser, QStringLiteral("B.app"));
    });
    panel.chooseApps(group.id);
    EXPECT_EQ(title, QStringLiteral("Add Apps to Group"));
    EXPECT_TRUE(panel.isShown());
    // Comparing the whole list also checks the order: A was there first, and the chosen B goes
    // behind it.
    EXPECT_EQ(Store::shared().group(group.id)->apps, QStringList({appA, appB}));
}

// B is in the prefill already and is chosen again together with A. The result is B, A: the repeat
// is dropped and the earlier app keeps its place.
TEST_F(PanelActions, AppsChosenForANewGroupFollowThePrefillOnce) {
    panel.showNew({500, 10}, {appB});
    QString title;
    whenModal([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(chooser);
        title = chooser->windowTitle();
        // Several names in the field are each put in quotes, the form in which Qt's file dialog
        // takes more than one file.
        choose(chooser, QStringLiteral("\"B.app\" \"A.app\""));
    });
    panel.chooseAppsForPrefill();
    EXPECT_EQ(title, QStringLiteral("Choose Apps for the New Group"));
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(panel.state().prefill(), QStringList({appB, appA}));
}

TEST_F(PanelActions, CancellingTheChooserChangesNothingAndBringsThePanelBack) {
    panel.close(false);
    whenModal([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    panel.chooseApps(group.id);
    EXPECT_TRUE(panel.isShown()) << "the panel comes back even when it was hidden before";
    EXPECT_EQ(Store::shared().group(group.id)->apps, QStringList({appA}));
}

} // namespace

// The status menu after its rebuild, with the real store, Dock preferences, defaults and bundle
// documents in a temporary home; its commands run through the menu's own entries.
#include "menu/StatusMenu.h"

#include "dock/DockChoice.h"
#include "dock/DockPrefs.h"
#include "icns/IcnsFile.h"
#include "launcher/Printers.h"
#include "launchers/IconRenderer.h"
#include "launchers/Launchers.h"
#include "menu/UpdateCheck.h"
#include "model/GroupNames.h"
#include "model/GroupsBackup.h"
#include "model/GroupsFile.h"
#include "model/NameMark.h"
#include "model/Paths.h"
#include "panel/PanelController.h"
#include "platform/AppBundle.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Creates the home on the first call and hands out the same one from then on. The object is never
// deleted, so its destructor does not run at exit. All tests in one run share this home, so files
// and settings a test leaves behind are seen by the next one unless SetUp or the test itself
// clears them.
TempHome& home() {
    static TempHome* shared = new TempHome;
    return *shared;
}

// A bundle of the program's own shape whose Docs folder holds the given files.
QString bundleWithDocs(const QString& name, const QStringList& documents) {
    const QString bundle = home().file(name + QStringLiteral(".app"));
    const QString docs = bundle + QStringLiteral("/Contents/Resources/Docs");
    // Both folders have to exist before the files go in, because QFile::copy does not create the
    // directories of its target. It does not overwrite either: when SetUp comes back with the name
    // "Plain", the launcher copied the first time stays.
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(docs);
    for (const QString& document : documents)
        writeAll(docs + QLatin1Char('/') + document, "doc");
    // The launcher program every group's bundle gets a copy of.
    QFile::copy(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/CorvellaLauncher"),
                bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher"));
    return bundle;
}

// The menu as lines: titles, "(off)" for disabled entries, "[x]" for checked ones, "—" for a
// separator, and the entries of a submenu indented under its title.
QStringList lines(const QMenu& menu, const QString& indent = {}) {
    QStringList shown;
    for (QAction* action : menu.actions()) {
        // Separators are handled first and leave the loop body, so none of them gets an "(off)" or
        // "[x]" suffix.
        if (action->isSeparator()) {
            shown.append(indent + QStringLiteral("—"));
            continue;
        }
        QString line = indent + action->text();
        if (!action->isEnabled())
            line += QStringLiteral(" (off)");
        if (action->isCheckable() && action->isChecked())
            line += QStringLiteral(" [x]");
        shown.append(line);
        // A submenu is listed right after its title by recursion, two spaces deeper per level. The
        // separator inside the submenu of a top-level group therefore reads "  —", while one of
        // the menu itself reads "—".
        if (action->menu())
            shown += lines(*action->menu(), indent + QStringLiteral("  "));
    }
    return shown;
}

// Finds an entry by its titles, joined with " > ": "Loose > In the Dock" looks for "Loose" in the
// menu, then for "In the Dock" in its submenu. Titles are compared exactly, without the suffixes
// that lines() adds, and the first match wins. The result is null when a title is missing or when
// a step before the last has no submenu.
QAction* entry(const QMenu& menu, const QString& path) {
    const QStringList steps = path.split(QStringLiteral(" > "));
    const QMenu* current = &menu;
    for (qsizetype step = 0; step < steps.size(); ++step) {
        const QList<QAction*> actions = current->actions();
        const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* action) {
            return action->text() == steps[step];
        });
        if (found == actions.end())
            return nullptr;
        // The last step returns the action itself even when it has a submenu, which lets callers
        // look at a group's icon or go on into its menu().
        if (step == steps.size() - 1)
            return *found;
        current = (*found)->menu();
        if (!current)
            return nullptr;
    }
    // Not reached in practice: split() yields at least one step, even for an empty path, and the
    // last step returns inside the loop.
    return nullptr;
}

// Serves one canned update feed to every request, for the update-ready state.
class FeedServer {
  public:
    // The reply is sent from the event loop of the thread that made the server, so a test has to
    // process events before a client gets its answer. The handlers hold their own copy of the
    // body, and the connection to the server ends with the server member.
    explicit FeedServer(const QByteArray& body) {
        // With no port given the system picks a free one, so parallel runs do not collide; url()
        // reads the number back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this, body] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
                // The request is drained but not looked at: whatever path or headers arrive, the
                // answer is the same.
                socket->readAll();
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes after the pending bytes are written, so the body is not cut short.
                socket->disconnectFromHost();
            });
        });
    }
    // Good only after the constructor's listen(), which settles the port.
    QUrl url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/updates/corvella.json").arg(server.serverPort()));
    }

  private:
    QTcpServer server;
};

// A feed address where nothing answers, so the menu's own check stays quiet.
std::unique_ptr<UpdateCheck> quietCheck() {
    return std::make_unique<UpdateCheck>(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), 200);
}

// Gives each test the same start in the shared home: no Dock preferences file, no name mark, no
// groups, and a main bundle without documents. Both helpers rebuild the menu before they read it,
// so a test sees the state of the store and the preferences at that moment, not that of the last
// opening.
class StatusMenuTest : public testing::Test {
  protected:
    void SetUp() override {
        home();
        QFile::remove(home().file(QStringLiteral("Library/Preferences/com.apple.dock.plist")));
        NameMark::store({});
        for (const AppGroup& group : Store::shared().groups())
            Store::shared().deleteGroup(group.id);
        // The main executable is set for the whole process, and one test points it at a bundle
        // with manuals. Setting it back here keeps those entries out of the listings of later
        // tests.
        AppBundle::setMainExecutable(bundleWithDocs(QStringLiteral("Plain"), {}) +
                                     QStringLiteral("/Contents/MacOS/Corvella"));
    }

    QStringList shown(StatusMenu& menu) {
        menu.rebuild();
        return lines(*menu.menu());
    }
    // Runs an entry's command as a click would. trigger() calls the command directly, so one that
    // opens a modal window does not return until that window is closed: whatever answers it must
    // be scheduled before this call. A missing entry fails the test but leaves only this helper,
    // and the test goes on after it.
    void choose(StatusMenu& menu, const QString& path) {
        menu.rebuild();
        QAction* chosen = entry(*menu.menu(), path);
        ASSERT_TRUE(chosen) << path.toStdString();
        chosen->trigger();
    }

    // The entries between the dock choices and the documents or version, the same in both full
    // listings. "Open at Login" stands without "[x]", so it is expected to be unchecked.
    const QStringList tail = {
        QStringLiteral("Redraw Dock Icons"),   QStringLiteral("Open Groups Folder"),
        QStringLiteral("Export Groups\u2026"), QStringLiteral("Import Groups\u2026"),
        QStringLiteral("Open at Login"),       QStringLiteral("—")};
};

// The dock in use and the choices of dock, in a home where "auto" finds Corvella's own Dock.
const QStringList docks{
    QStringLiteral("Dock: Corvella Dock"), QStringLiteral("  Automatic (Corvella Dock) [x]"),
    QStringLiteral("  Corvella Dock"), QStringLiteral("  Plank"), QStringLiteral("  GNOME Dash")};

// Compares the whole listing, so an entry that is added, lost, moved or wrongly enabled fails
// here. With no groups the heading is the disabled "No groups yet", the + button is on offer
// because it is not in the Dock, and no documents stand before the version.
TEST_F(StatusMenuTest, NoGroupsNoPlusButtonNoDocuments) {
    StatusMenu menu(quietCheck());
    EXPECT_EQ(menu.symbol(), QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(
        shown(menu),
        QStringList({QStringLiteral("No groups yet (off)"), QStringLiteral("New Group\u2026"),
                     QStringLiteral("—"), QStringLiteral("Mark Before Group Names"),
                     QStringLiteral("  No Mark [x]"), QStringLiteral("  \u25B8 Arrow"),
                     QStringLiteral("  \u2022 Dot"), QStringLiteral("  \u25C6 Diamond"),
                     QStringLiteral("  \u2605 Star"), QStringLiteral("  \u2756 Cluster")}) +
            docks + QStringList({QStringLiteral("Put the + Button in the Dock")}) + tail +
            QStringList({QStringLiteral("Corvella 0.1.1 (off)"), QStringLiteral("Quit Corvella")}));
}

TEST_F(StatusMenuTest, GroupsWithTheirCommandsAndTheDocuments) {
    const QString apps = home().file(QStringLiteral("Apps"));
    // A new group gets its Dock tile on creation, which is why "Docked" is expected to show the
    // disabled "In the Dock".
    const AppGroup docked = Store::shared().create(QStringLiteral("Docked"),
                                                   {makeAppBundle(apps, QStringLiteral("A"))});
    const AppGroup loose = Store::shared().create(QStringLiteral("Loose"), {});
    // Taking the tile out again gives the second group the other state, with "Put Back in the
    // Dock" as a command.
    DockPrefs::remove(GroupNames::bundleID(loose.id));
    Launchers::ensureNewGroup();
    StatusMenu().putPlusInDock(); // the + button is in the Dock: its entry goes
    // The two manuals are given in reverse order and end in a single "Manual" entry; the Markdown
    // guide gets an entry of its own. The bundle is set before the menu is made.
    AppBundle::setMainExecutable(
        bundleWithDocs(QStringLiteral("Docs"),
                       {QStringLiteral("B Manual.html"), QStringLiteral("A Manual.html"),
                        QStringLiteral("AI Guide.md")}) +
        QStringLiteral("/Contents/MacOS/Corvella"));
    StatusMenu menu(quietCheck());
    const QStringList expected =
        QStringList({QStringLiteral("Groups (off)"),
                     QStringLiteral("Docked"),
                     QStringLiteral("  Open"),
                     QStringLiteral("  Open All Apps"),
                     QStringLiteral("  In the Dock (off)"),
                     QStringLiteral("  Show in Finder"),
                     QStringLiteral("  —"),
                     QStringLiteral("  Delete Group\u2026"),
                     QStringLiteral("Loose"),
                     QStringLiteral("  Open"),
                     QStringLiteral("  Open All Apps"),
                     QStringLiteral("  Put Back in the Dock"),
                     QStringLiteral("  Show in Finder"),
                     QStringLiteral("  —"),
                     QStringLiteral("  Delete Group\u2026"),
                     QStringLiteral("New Group\u2026"),
                     QStringLiteral("—"),
                     QStringLiteral("Mark Before Group Names"),
                     QStringLiteral("  No Mark [x]"),
                     QStringLiteral("  \u25B8 Arrow"),
                     QStringLiteral("  \u2022 Dot"),
                     QStringLiteral("  \u25C6 Diamond"),
                     QStringLiteral("  \u2605 Star"),
                     QStringLiteral("  \u2756 Cluster")}) +
        docks + tail +
        QStringList({QStringLiteral("Manual"), QStringLiteral("Guide for Your AI"),
                     QStringLiteral("Corvella 0.1.1 (off)"), QStringLiteral("Quit Corvella")});
    EXPECT_EQ(shown(menu), expected);
    // Each group carries its icon.
    EXPECT_FALSE(entry(*menu.menu(), QStringLiteral("Docked"))->icon().isNull());

    // Putting the loose group back in the Dock turns its entry into the heading.
    choose(menu, QStringLiteral("Loose > Put Back in the Dock"));
    // Checks the effect in the preferences first, then the menu. The entry has a new title after
    // the command, so the menu is rebuilt and the entry looked up afresh.
    EXPECT_TRUE(DockPrefs::contains(GroupNames::bundleID(loose.id)));
    menu.rebuild();
    QAction* heading = entry(*menu.menu(), QStringLiteral("Loose > In the Dock"));
    ASSERT_TRUE(heading);
    EXPECT_FALSE(heading->isEnabled());
}

// The groups' icons are drawn in the desktop's appearance of the opening: the dark frost once
// it is dark, the light one again after.
TEST_F(StatusMenuTest, GroupIconsFollowTheAppearance) {
    const QString app =
        makeAppBundle(home().file(QStringLiteral("ShadeApps")), QStringLiteral("Shaded"));
    const AppGroup group = Store::shared().create(QStringLiteral("Shaded"), {app});
    StatusMenu menu(quietCheck());
    // Hides the fixture's shown() in this test. A missing entry gives a null image, which fails
    // the comparison instead of crashing. Both this and drawn() convert to one pixel format
    // because images of different formats do not compare equal.
    const auto shown = [&] {
        menu.rebuild();
        const QAction* entered = entry(*menu.menu(), QStringLiteral("Shaded"));
        return entered ? entered->icon()
                             .pixmap(QSize(18, 18))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       : QImage();
    };
    const auto drawn = [&](Appearance::Scheme scheme) {
        return IconRenderer::groupIcon(group.apps, 18, scheme)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // If both appearances gave the same picture, the comparisons below would pass whatever the
    // menu drew, so the test stops here.
    ASSERT_NE(drawn(Appearance::Scheme::Dark), drawn(Appearance::Scheme::Light));
    Appearance::shared().setOverride(Appearance::Scheme::Dark);
    EXPECT_EQ(shown(), drawn(Appearance::Scheme::Dark));
    Appearance::shared().setOverride(Appearance::Scheme::Light);
    EXPECT_EQ(shown(), drawn(Appearance::Scheme::Light));
    // The override belongs to the shared appearance object and outlives this test; clearing it
    // keeps later tests from drawing in a forced scheme. The checks after it is set are EXPECTs,
    // so a failure there still reaches this line.
    Appearance::shared().setOverride(std::nullopt);
}

// A group's icon is drawn once, at the menu's icon size, and kept from one opening to the next
// (through a rename too) until a file its apps' icons come from changes.
TEST_F(StatusMenuTest, GroupIconIsKeptUntilAnAppsFileChanges) {
    const QString app =
        makeAppBundle(home().file(QStringLiteral("IconApps")), QStringLiteral("Painted"));
    const AppGroup group = Store::shared().create(QStringLiteral("Painted"), {app});
    StatusMenu menu(quietCheck());
    // Rebuilds, then returns the entry's icon, or an empty icon when there is none. The tests
    // below compare cache keys: an equal key means the very same icon was reused, where equal
    // pixels could also come from drawing it again.
    const auto shownIcon = [&](const QString& name) {
        menu.rebuild();
        const QAction* shown = entry(*menu.menu(), name);
        return shown ? shown->icon() : QIcon();
    };
    const auto pixels = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto image = [&](const QIcon& icon) {
        return pixels(icon.pixmap(QSize(18, 18)).toImage());
    };
    const auto drawn = [&] { return pixels(IconRenderer::groupIcon(group.apps, 18)); };

    const QIcon first = shownIcon(QStringLiteral("Painted"));
    EXPECT_EQ(image(first), drawn());
    EXPECT_EQ(shownIcon(QStringLiteral("Painted")).cacheKey(), first.cacheKey());
    // The rename changes the entry's title but not the apps, so the icon must be the one already
    // drawn.
    Store::shared().rename(group.id, QStringLiteral("Repainted"));
    EXPECT_EQ(shownIcon(QStringLiteral("Repainted")).cacheKey(), first.cacheKey());

    // The app gets an icon of its own, which its Info.plist names.
    QList<QImage> sizes;
    // One plain red image per size the renderer works with, for a complete icon file that cannot
    // be mistaken for the picture drawn before.
    for (const int px : IconRenderer::sizes) {
        QImage red(px, px, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        sizes.append(red);
    }
    // The icon file and the plist that names it are both written before the next rebuild, so the
    // menu meets the finished change.
    writeAll(group.apps.first() + QStringLiteral("/Contents/Resources/Red.icns"),
             IcnsFile::encode(sizes));
    writeAll(group.apps.first() + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleIconFile</key><string>Red</string></dict></plist>\n");
    const QIcon second = shownIcon(QStringLiteral("Repainted"));
    // A new key alone would also come from redrawing the old picture. The next checks therefore
    // ask for the pixels of a fresh drawing, different from the first, and then for the new icon
    // to be kept in its turn.
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    EXPECT_EQ(image(second), drawn());
    EXPECT_NE(image(second), image(first));
    EXPECT_EQ(shownIcon(QStringLiteral("Repainted")).cacheKey(), second.cacheKey());
}

// The title is the text of the submenu entry, and the mark is the prefix put before a group's
// name, with its trailing space. The name becomes part of the test's name, where GoogleTest takes
// letters and digits only, so a title such as "No Mark" could not serve.
struct MarkCase {
    const char* name;
    QString title;
    QString mark;
};

// Takes the fixture's SetUp along, so each case starts with no mark stored and no groups.
class StatusMenuMarks : public StatusMenuTest, public testing::WithParamInterface<MarkCase> {};

TEST_P(StatusMenuMarks, ChoosingAMarkStoresItRenamesTheLaunchersAndChecksIt) {
    // Created while no mark is set, so the launcher starts as "Marked.app" and has to be renamed
    // by the choice of a mark.
    const AppGroup group = Store::shared().create(QStringLiteral("Marked"), {});
    StatusMenu menu(quietCheck());
    choose(menu, QStringLiteral("Mark Before Group Names > ") + GetParam().title);
    EXPECT_EQ(NameMark::current(), GetParam().mark);
    EXPECT_TRUE(QFileInfo::exists(GroupNames::launcherPath(group.name)));
    // Spells out the expected file name, so the check does not rest on launcherPath() alone: the
    // Arrow case looks for "▸ Marked.app", the None case for plain "Marked.app".
    EXPECT_TRUE(QFileInfo::exists(Paths::groups() + QLatin1Char('/') + GetParam().mark +
                                  QStringLiteral("Marked.app")));
    menu.rebuild();
    // Exactly one checked entry proves that the former choice lost its mark; the check after the
    // count proves that the remaining one is the entry chosen.
    int checked = 0;
    for (QAction* action :
         entry(*menu.menu(), QStringLiteral("Mark Before Group Names"))->menu()->actions())
        checked += action->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(entry(*menu.menu(), QStringLiteral("Mark Before Group Names > ") + GetParam().title)
                    ->isChecked());
}

// The None case chooses the entry that SetUp has already made current, so it covers a choice that
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Marks, StatusMenuMarks,
    testing::Values(
        MarkCase{"Arrow", QStringLiteral("\u25B8 Arrow"), QStringLiteral("\u25B8 ")},
        MarkCase{"Dot", QStringLiteral("\u2022 Dot"), QStringLiteral("\u2022 ")},
        MarkCase{"Diamond", QStringLiteral("\u25C6 Diamond"), QStringLiteral("\u25C6 ")},
        MarkCase{"Star", QStringLiteral("\u2605 Star"), QStringLiteral("\u2605 ")},
        MarkCase{"Cluster", QStringLiteral("\u2756 Cluster"), QStringLiteral("\u2756 ")},
        MarkCase{"None", QStringLiteral("No Mark"), QString()}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The command must both write the button's bundle and add its tile. Once the tile is there the
// entry leaves the menu, so it cannot be chosen a second time.
TEST_F(StatusMenuTest, PlusButtonGoesIntoTheDockOnce) {
    StatusMenu menu(quietCheck());
    choose(menu, QStringLiteral("Put the + Button in the Dock"));
    EXPECT_TRUE(DockPrefs::contains(GroupNames::newGroupBundleID));
    EXPECT_TRUE(
        QFileInfo::exists(Launchers::newGroupURL() + QStringLiteral("/Contents/Info.plist")));
    menu.rebuild();
    EXPECT_FALSE(entry(*menu.menu(), QStringLiteral("Put the + Button in the Dock")));
}

// Follows one group's tile from Corvella's own Dock to Plank and back. The submenu's title names
// the dock in use, so the paths below change from "Dock: Corvella Dock" to "Dock: Plank" as the
// choice takes effect.
TEST_F(StatusMenuTest, ChoosingADockMovesTheTilesAndNamesTheDockInUse) {
    const AppGroup group = Store::shared().create(QStringLiteral("Work"), {});
    StatusMenu menu(quietCheck());
    choose(menu, QStringLiteral("Dock: Corvella Dock > Plank"));
    EXPECT_EQ(UserDefaults::string(DockChoice::key), QStringLiteral("plank"));
    // A move, not a copy: the tile must be gone from the old dock's preferences and present as a
    // .dockitem file in Plank's launchers folder.
    EXPECT_FALSE(DockPrefs::contains(GroupNames::bundleID(group.id)));
    EXPECT_TRUE(QFileInfo::exists(home().file(QStringLiteral(".config/plank/dock1/launchers/") +
                                              GroupNames::bundleID(group.id) +
                                              QStringLiteral(".dockitem"))));
    menu.rebuild();
    EXPECT_TRUE(entry(*menu.menu(), QStringLiteral("Dock: Plank > Plank"))->isChecked());

    // Stores "auto" in place of the explicit choice. The next path still begins with "Dock:
    // Plank", which shows that automatic now resolves to Plank.
    choose(menu, QStringLiteral("Dock: Plank > Automatic (Plank)"));
    EXPECT_EQ(UserDefaults::string(DockChoice::key), QStringLiteral("auto"));
    choose(menu, QStringLiteral("Dock: Plank > Corvella Dock"));
    EXPECT_TRUE(DockPrefs::contains(GroupNames::bundleID(group.id)));
    EXPECT_EQ(
        QDir(home().file(QStringLiteral(".config/plank/dock1/launchers"))).entryList(QDir::Files),
        QStringList());
    // SetUp resets neither the choice nor Plank's folder. Both are put back here because the full
    // listings expect "auto" to be stored and to find Corvella's own Dock.
    UserDefaults::setString(DockChoice::key, QStringLiteral("auto"));
    QDir(home().file(QStringLiteral(".config/plank"))).removeRecursively();
}

// Answers the modal windows as they come up, one step each, in order: a step that does not end
// its window leaves the test waiting in it.
void answerModals(QList<std::function<void(QWidget*)>> steps) {
    // The timer ticks inside the event loop of the modal window, while the command that opened it
    // is still waiting. Call this before the command, with at least one step. The timer has no
    // parent and deletes itself after the last step.
    auto* poll = new QTimer;
    // Remembers the window answered last, so that one still closing is not answered twice. A
    // QPointer turns null when its window is destroyed, so a later window at the same address
    // still counts as new.
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(poll, &QTimer::timeout, [poll, last, steps]() mutable {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown || !shown->isVisible() || shown == last->data())
            return;
        *last = shown;
        // The window is recorded and the step taken off the list before the step runs, so a tick
        // that comes during the step does not answer the same window again.
        steps.takeFirst()(shown);
        if (steps.isEmpty()) {
            poll->stop();
            // Deletion is put off to the event loop because this code runs inside the timer's own
            // signal.
            poll->deleteLater();
        }
    });
    poll->start(50);
}

// A panel step: the title it must have and the name it proposes, then the file chosen in it.
std::function<void(QWidget*)> choosing(const QString& title, const QString& proposed,
                                       const QString& path) {
    // The strings are captured by value because the step runs after this function has returned. A
    // failed ASSERT leaves only the step, without closing the panel.
    return [title, proposed, path](QWidget* window) {
        auto* panel = qobject_cast<QFileDialog*>(window);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), title);
        EXPECT_EQ(panel->directory().absolutePath(), QDir::homePath());
        EXPECT_EQ(panel->nameFilters(), QStringList({QStringLiteral("Groups backups (*.json)")}));
        // Typed into its name field, as a user does (selectFile leaves a focused field alone).
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        // Empty for an import, which has no name to propose; the default backup name for an
        // export.
        EXPECT_EQ(field->text(), proposed);
        field->setText(path);
        // As the panel's own Save or Open button does.
        QMetaObject::invokeMethod(panel, "accept");
    };
}

// An alert step: its icon and text, then OK.
std::function<void(QWidget*)> alerting(QMessageBox::Icon icon, const QString& text) {
    // Finds a QMessageBox or fails, then compares the whole text, so counts and paths in the
    // message are checked too. The click on OK ends the box and lets the waiting command go on.
    return [icon, text](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->icon(), icon);
        EXPECT_EQ(box->text(), text);
        box->button(QMessageBox::Ok)->click();
    };
}

TEST_F(StatusMenuTest, ExportAndImportGoThroughTheirPanelsAndTellTheResult) {
    const QString apps = home().file(QStringLiteral("BackupApps"));
    const QString a = makeAppBundle(apps, QStringLiteral("A"));
    const QString b = makeAppBundle(apps, QStringLiteral("B"));
    const AppGroup work = Store::shared().create(QStringLiteral("Work"), {a});
    StatusMenu menu(quietCheck());
    const QString exported = home().file(QStringLiteral("Menu Backup.json"));
    // With the file already there, the save panel would ask about replacing it, and that question
    // would take the step meant for the alert.
    QFile::remove(exported);
    // Queued before the entry is chosen, since choose() returns only when both windows are closed.
    answerModals(
        {choosing(QStringLiteral("Export Groups"), QStringLiteral("Corvella Groups.json"),
                  exported),
         alerting(QMessageBox::Information, QStringLiteral("Exported 1 group to ") + exported)});
    choose(menu, QStringLiteral("Export Groups\u2026"));
    EXPECT_EQ(readAll(exported), GroupsBackup::encode(Store::shared().groups()));

    const QString backup = home().file(QStringLiteral("Other Backup.json"));
    // "work" matches the existing "Work" despite its case. That group already has the first app,
    // so one is added; "Play" is new and gets the second app alone. The two-argument arg() fills
    // both places in one pass, so a path that contained "%2" would not be altered.
    writeAll(backup, QStringLiteral(R"({"format": "corvella-groups", "version": 1, "groups": [
        {"name": "work", "apps": ["%1", "%2"]}, {"name": "Play", "apps": ["%2"]}]})")
                         .arg(a, b)
                         .toUtf8());
    answerModals({choosing(QStringLiteral("Import Groups"), QString(), backup),
                  alerting(QMessageBox::Information,
                           QStringLiteral("Added 1 app to Work\nCreated Play (1 app)"))});
    choose(menu, QStringLiteral("Import Groups\u2026"));
    const QList<AppGroup> groups = Store::shared().groups();
    ASSERT_EQ(groups.size(), 2);
    // The merged group keeps its id, the spelling "Work" and its first app, with the new app after
    // it.
    EXPECT_EQ(groups[0], (AppGroup{work.id, QStringLiteral("Work"), {a, b}}));
    EXPECT_EQ(groups[1].name, QStringLiteral("Play"));
    EXPECT_EQ(groups[1].apps, QStringList({b}));

    // A refused file changes nothing and says why in the error alert.
    const QByteArray file = readAll(Paths::groupsFile());
    // The two names differ only in case and so count as the same. The first group would be valid
    // alone, but the file is refused as a whole: the groups file must stay the same byte for byte.
    writeAll(backup, R"({"format": "corvella-groups", "version": 1, "groups": [
        {"name": "Fun", "apps": []}, {"name": "FUN", "apps": []}]})");
    answerModals({choosing(QStringLiteral("Import Groups"), QString(), backup),
                  alerting(QMessageBox::Warning,
                           QStringLiteral("Couldn't import \u201C%1\u201D: group 2 \u201CFUN\u201D "
                                          "has the same name as group 1 \u201CFun\u201D")
                               .arg(backup))});
    choose(menu, QStringLiteral("Import Groups\u2026"));
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
}

TEST_F(StatusMenuTest, OpenGroupsFolderCreatesItWhenMissing) {
    // Removed after SetUp, so the folder found at the end must have been made by this test's menu
    // or its command.
    QDir(Paths::launcherRoot()).removeRecursively();
    StatusMenu menu(quietCheck());
    choose(menu, QStringLiteral("Open Groups Folder"));
    EXPECT_TRUE(QFileInfo(Paths::groups()).isDir());
}

TEST_F(StatusMenuTest, DeleteAsksFirstAndDeletesOnConfirmation) {
    const AppGroup group = Store::shared().create(QStringLiteral("Doomed"), {});
    StatusMenu menu(quietCheck());
    // Set before the command, because choose() blocks in the question; the timer fires in the
    // question's own event loop. If no message box is up by then, the cast gives null and the
    // check fails.
    QTimer::singleShot(200, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Delete the \u201CDoomed\u201D group?"));
        // The confirming button has a label of its own and is therefore found by its text.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Delete Group"))
                button->click();
    });
    choose(menu, QStringLiteral("Doomed > Delete Group\u2026"));
    EXPECT_FALSE(Store::shared().group(group.id));
}

TEST_F(StatusMenuTest, OpenAllAppsStartsTheGroupsAppsInItsOrder) {
    const QString apps = home().file(QStringLiteral("Apps"));
    const QString starts = home().file(QStringLiteral("menu-starts"));
    // The apps are not in alphabetical order, so starting them sorted by name would fail the
    // comparison.
    const AppGroup group = Store::shared().create(
        QStringLiteral("Morning"), {makeRecordingApp(apps, QStringLiteral("Mail"), starts),
                                    makeRecordingApp(apps, QStringLiteral("Calendar"), starts),
                                    makeRecordingApp(apps, QStringLiteral("Notes"), starts)});
    StatusMenu menu(quietCheck());
    choose(menu, QStringLiteral("Morning > Open All Apps"));
    EXPECT_EQ(
        recordedStarts(starts, 3),
        QStringList({QStringLiteral("Mail"), QStringLiteral("Calendar"), QStringLiteral("Notes")}));
    Store::shared().deleteGroup(group.id);
}

// Many groups: the menu written straight into the groups file, which the store follows.
class StatusMenuManyGroups : public StatusMenuTest {
  protected:
    // Empties the groups file in one go, so the next SetUp does not have to delete hundreds of
    // groups one by one.
    void TearDown() override {
        useGroups(0);
        StatusMenuTest::TearDown();
    }

    // Padded to three digits: 7 gives "Group 007" and 500 gives "Group 500", so up to 999 the
    // order by name equals the order by number.
    static QString nameOf(int number) {
        return QStringLiteral("Group %1").arg(number, 3, 10, QLatin1Char('0'));
    }
    // The groups "Group 001" … in this order, as the store reads them.
    static QStringList useGroups(int count) {
        QList<AppGroup> groups;
        QStringList names;
        for (int number = 1; number <= count; ++number) {
            // The id is the number as eight hexadecimal digits, so a test can tell which group an
            // entry belongs to: 500 gives "000001f4".
            groups.append(
                {QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')), nameOf(number), {}});
            names.append(nameOf(number));
        }
        // The store must follow the file before it is written, since the new groups reach it
        // through that file alone.
        Store::shared().followFile();
        EXPECT_EQ(GroupsFile::save(groups, Paths::groupsFile()), std::nullopt);
        // Processes events until the store has taken in the file, for ten seconds at most. The
        // size is enough to wait for because ids and names depend on the count alone; the check
        // after the loop turns a timeout into a failure.
        for (QDeadlineTimer limit(10000);
             Store::shared().groups().size() != count && !limit.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(Store::shared().groups().size(), count);
        return names;
    }

    // How tall a menu may be on the screen: Qt's own limit, which a menu past it spreads into
    // columns or scrolls.
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static int heightLimit(const QMenu& menu) {
        // The frame is taken off at the top and the bottom: with 800 pixels available and a frame
        // of 4, the limit is 792.
        return screen().height() -
               2 * menu.style()->pixelMetric(QStyle::PM_MenuDesktopFrameWidth, nullptr, &menu);
    }

    // Opens the menu as the status item does, at the screen's top right corner, and checks that
    // it is one column no taller than the screen, every entry of it on show. (Where the window
    // lands is the X server's business: the offscreen platform moves windows off its edges.)
    static void expectOneColumnOnScreen(QMenu& menu) {
        // popup() returns at once and leaves the menu open, so the caller has to hide it.
        menu.popup(screen().topRight());
        ASSERT_TRUE(menu.isVisible());
        EXPECT_LE(menu.height(), heightLimit(menu));
        EXPECT_LE(menu.sizeHint().height(), heightLimit(menu));
        EXPECT_LE(menu.width(), screen().width());
        // Entries outside the menu's window or beside the first column, by title.
        QStringList hidden, besides;
        std::optional<int> column;
        for (QAction* entry : menu.actions()) {
            if (entry->isSeparator())
                continue;
            const QRect place = menu.actionGeometry(entry);
            if (!menu.rect().contains(place))
                hidden.append(entry->text());
            // The first entry is compared with itself and passes. After that each entry is
            // compared with the one before it, so a change of column is reported once: positions
            // 4, 4, 200, 200 name the third entry alone.
            if (place.x() != column.value_or(place.x()))
                besides.append(entry->text());
            column = place.x();
        }
        EXPECT_TRUE(hidden.isEmpty()) << "out of sight: " << hidden.join(u',').toStdString();
        EXPECT_TRUE(besides.isEmpty()) << "in other columns: " << besides.join(u',').toStdString();
    }

    // The group entries as one reaches them: the menu's own, then those of "More Groups".
    static QStringList groupsReached(const QMenu& menu) {
        // Entries without a submenu are commands or headings and are skipped. "More Groups" is
        // replaced by what it holds, at the place where it stands, so the result can be compared
        // with the full list of names in order.
        QStringList names;
        for (QAction* entry : menu.actions()) {
            if (!entry->menu())
                continue;
            if (entry->text() == QStringLiteral("More Groups"))
                names += groupsReached(*entry->menu());
            else if (entry->text().startsWith(QStringLiteral("Group ")))
                names.append(entry->text());
        }
        return names;
    }
    // The top level alone and without states, unlike lines(), which would also list every group's
    // submenu.
    static QStringList titles(const QMenu& menu) {
        QStringList shown;
        for (QAction* entry : menu.actions())
            shown.append(entry->isSeparator() ? QStringLiteral("—") : entry->text());
        return shown;
    }
    // The number of groups listed in the menu itself, before "More Groups" or the commands.
    static int groupsInMenu(const QMenu& menu) {
        // The space after "Group" matters: it keeps the heading "Groups" out of the count.
        int count = 0;
        for (QAction* entry : menu.actions())
            count += entry->text().startsWith(QStringLiteral("Group ")) ? 1 : 0;
        return count;
    }
};

TEST_F(StatusMenuManyGroups, FiveHundredGroupsKeepTheMenuOneColumnInsideTheScreen) {
    const QStringList names = useGroups(500);
    StatusMenu status(quietCheck());
    QMenu& menu = *status.menu();
    // Opened without a call to rebuild() in the test, so the entries come from the menu's own
    // filling.
    expectOneColumnOnScreen(menu);

    // The commands follow the groups that fit, and "More Groups" holds the rest, in order.
    const int listed = groupsInMenu(menu);
    ASSERT_GE(listed, 1);
    const QStringList seen = titles(menu);
    const QStringList top =
        QStringList{QStringLiteral("Groups")} + names.mid(0, listed) +
        QStringList{QStringLiteral("More Groups"), QStringLiteral("New Group\u2026")};
    // With 30 groups listed, the first 33 entries must be the heading, groups 001 to 030, "More
    // Groups" and "New Group…", with nothing between them.
    EXPECT_EQ(seen.mid(0, listed + 3), top);
    EXPECT_EQ(seen.last(), QStringLiteral("Quit Corvella"));
    EXPECT_EQ(groupsReached(menu), names);
    // As many as fit: one entry more would not.
    QAction* firstGroup = entry(menu, names.first());
    ASSERT_TRUE(firstGroup);
    EXPECT_GT(menu.sizeHint().height() + menu.actionGeometry(firstGroup).height(),
              heightLimit(menu));

    // "More Groups" is no taller than the screen either, and scrolls to its last group.
    QAction* moreEntry = entry(menu, QStringLiteral("More Groups"));
    ASSERT_TRUE(moreEntry && moreEntry->menu());
    QMenu* more = moreEntry->menu();
    EXPECT_EQ(more->actions().size(), 500 - listed);
    more->popup(screen().topLeft());
    ASSERT_TRUE(more->isVisible());
    EXPECT_LE(more->height(), heightLimit(*more));
    QAction* last = more->actions().last();
    EXPECT_EQ(last->text(), names.last());
    // The last entry starts out of sight, which proves that the submenu is long enough to scroll.
    // Making it the active one, as the keyboard would, has to bring it into view.
    EXPECT_FALSE(more->rect().contains(more->actionGeometry(last)));
    more->setActiveAction(last);
    EXPECT_TRUE(more->rect().contains(more->actionGeometry(last)));
    more->hide();
    menu.hide();

    // The chosen entries' commands act on their own groups, inside "More Groups" as well.
    const QAction* putBack = entry(menu, QStringLiteral("More Groups > ") + names.last() +
                                             QStringLiteral(" > Put Back in the Dock"));
    ASSERT_TRUE(putBack);
    // The entry carries the id of its group: 1f4 in hexadecimal is 500, the last group. These
    // groups were written to the file without Dock tiles, so the command on offer is "Put Back in
    // the Dock".
    EXPECT_EQ(putBack->data().toString(), QStringLiteral("000001f4"));
}

// Up to as many as fit, all the groups are in the menu itself, exactly as with a few; one more
// and the last two go into "More Groups".
TEST_F(StatusMenuManyGroups, MoreGroupsOnlyPastWhatFits) {
    // An overfull menu is used to measure how many groups this screen takes beside "More Groups",
    // so the test depends on no fixed screen size.
    useGroups(500);
    StatusMenu status(quietCheck());
    status.rebuild();
    const int listed = groupsInMenu(*status.menu());

    // Without "More Groups" its row is free for one more group. If 30 were listed beside it, 31
    // must fit with no submenu.
    const QStringList fitting = useGroups(listed + 1);
    status.rebuild();
    expectOneColumnOnScreen(*status.menu());
    status.menu()->hide();
    EXPECT_EQ(groupsInMenu(*status.menu()), listed + 1);
    EXPECT_FALSE(entry(*status.menu(), QStringLiteral("More Groups")));
    EXPECT_EQ(groupsReached(*status.menu()), fitting);

    // One group too many brings the submenu back, and its row costs a group as well: of 32 groups,
    // 30 stay and 031 and 032 move. The submenu thus starts with two groups, not one.
    const QStringList past = useGroups(listed + 2);
    status.rebuild();
    expectOneColumnOnScreen(*status.menu());
    status.menu()->hide();
    EXPECT_EQ(groupsInMenu(*status.menu()), listed);
    const QAction* more = entry(*status.menu(), QStringLiteral("More Groups"));
    ASSERT_TRUE(more && more->menu());
    EXPECT_EQ(titles(*more->menu()), past.mid(listed));
    EXPECT_EQ(groupsReached(*status.menu()), past);
}

TEST_F(StatusMenuTest, UpdateReadyShowsTheEntryAndTheFilledSymbol) {
    // Declared before the menu, so the server outlives the update check that asks it. The version
    // it offers is above the 0.1.1 shown in the menu.
    FeedServer feed(R"({"version": "0.2.0", "url": "https://example.org/new"})");
    StatusMenu menu(std::make_unique<UpdateCheck>(feed.url(), 5000));
    // The server and the check both work through this thread's events, so they are processed until
    // the answer is in or ten seconds have passed. The check after the loop stops the test before
    // an empty address is dereferenced.
    for (QDeadlineTimer limit(10000); !menu.updateURL() && !limit.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(menu.updateURL());
    EXPECT_EQ(*menu.updateURL(), QUrl(QStringLiteral("https://example.org/new")));
    EXPECT_EQ(menu.symbol(), QStringLiteral("square.grid.2x2.fill"));
    EXPECT_EQ(menu.item()->toolTip(), QStringLiteral("Corvella: update ready"));
    const QStringList seen = shown(menu);
    const qsizetype version = seen.indexOf(QStringLiteral("Corvella 0.1.1 (off)"));
    // Covers a missing version entry, where indexOf() gives -1, and makes the index just before it
    // valid for the next check.
    ASSERT_GT(version, 0);
    EXPECT_EQ(seen[version - 1], QStringLiteral("A New Version Is Ready\u2026"));
}

} // namespace

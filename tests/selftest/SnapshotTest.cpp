// The snapshot mode: the real built program in a temporary home, and the picture's content
// staged in this process. The test program runs inside tests/support/private-app-folders.sh, so
// sample system apps can be put into /System/Applications and /Applications of its own.
#include "selftest/Snapshot.h"

#include "dock/DockPrefs.h"
#include "launcher/XvfbServer.h"
#include "launchers/IconFixtures.h"
#include "panel/PanelState.h"
#include "platform/Appearance.h"
#include "platform/Plist.h"
#include "selftest/SystemApps.h"
#include "store/Store.h"
#include "support/TempHome.h"
#include "views/DockPickCell.h"
#include "views/FromDockView.h"
#include "views/GroupView.h"
#include "views/NewGroupView.h"
#include "views/PanelRoot.h"
#include "views/ViewStyle.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidgetItem>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace {

using ::PrintTo;

const QString kProgram = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella");
const QString kEveryday = QStringLiteral("Everyday");

struct Outcome {
    QString out;
    int status;
};

// The program without a display and without a Qt platform chosen for it: it has to find its own
// way to draw. `scale` is Qt's scale factor, if any.
Outcome corvella(const QStringList& args, const QString& folder, const QString& scale = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed from a copy of the environment, so this process keeps its own settings. The scale
    // factor goes too, since one set in the caller's shell would change the pixel sizes; it comes
    // back only when a test asks for it.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"})
        env.remove(QString::fromLatin1(name));
    if (!scale.isEmpty())
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(kProgram, args);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {QString::fromUtf8(process.readAllStandardOutput()), process.exitCode()};
}

// The exact line a successful run prints, newline included. The size is in points, so it reads the
// same at scale factor 2.
QString wrote(const QString& path, QSize points) {
    return QStringLiteral("Wrote %1 %2x%3\n").arg(path).arg(points.width()).arg(points.height());
}

QString systemApp(const char* name) {
    return kSystemApps + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".app");
}

QStringList systemAppPaths(std::initializer_list<const char*> names) {
    QStringList paths;
    for (const char* name : names)
        paths.append(systemApp(name));
    return paths;
}

// The size a layout gives the view: its size hint within its fixed, minimum and maximum sizes.
QSize laidOut(QWidget& view) {
    // The item only refers to the view and does not own it, so a temporary one can measure a view
    // on the stack.
    return QWidgetItem(&view).sizeHint();
}

// What the sample Dock holds when every app is where makeAllSystemApps puts it.
FromDockView::Demo fullSampleDock() {
    // Fourteen apps in the Dock's order, Safari from kApps and the rest from kSystemApps. Two are
    // picked, by path, the same form in which the apps are listed.
    FromDockView::Demo dock;
    dock.apps.append({kApps + QStringLiteral("/Safari.app"), QStringLiteral("Safari")});
    for (const char* name :
         {"Messages", "Maps", "Mail", "FaceTime", "Calendar", "Photos", "Notes", "Reminders",
          "Music", "Podcasts", "TV", "App Store", "System Settings"})
        dock.apps.append({systemApp(name), QString::fromUtf8(name)});
    dock.picked = {systemApp("Messages"), systemApp("FaceTime")};
    return dock;
}

// The order the sample group keeps, whatever order the bundles were made in; SnapshotEveryday
// makes them backwards and still expects this.
const QStringList kAllEveryday =
    systemAppPaths({"Calendar", "Notes", "Reminders", "Mail", "Photos", "Music", "Freeform"});

enum class Shows { Everyday, VideoTools, NewForm, Picker };

// The content view a mode shows, made on its own with what the samples hold when every app is
// present: the size of the picture, in points.
QSize contentSize(Shows shows) {
    // Computed in this process and compared with what the program reports; the four views differ
    // in width, so a mode that shows the wrong one is noticed. Each view is a stack object with
    // the window as parent and dies at the end of its case; were the window destroyed first, it
    // would delete a child that was never on the heap.
    PanelState state;
    // Layouts size only what is inside a window.
    QWidget window;
    const AppGroup everyday{QStringLiteral("demo"), kEveryday, kAllEveryday};
    switch (shows) {
    case Shows::Everyday: {
        GroupView view(everyday, state, &window);
        return laidOut(view);
    }
    case Shows::VideoTools: {
        GroupView view({QStringLiteral("empty"), QStringLiteral("Video Tools"), {}}, state,
                       &window);
        return laidOut(view);
    }
    case Shows::NewForm: {
        NewGroupView view(state, &window);
        return laidOut(view);
    }
    case Shows::Picker: {
        // The sample Dock is state shared by the whole process. It is set before the picker is
        // made and reset straight after, so that no view made later in this test program sees it.
        FromDockView::demo() = fullSampleDock();
        FromDockView view(everyday, state, 66, &window);
        FromDockView::demo().reset();
        return laidOut(view);
    }
    }
    return {};
}

// Gives each test a home and a picture folder of its own and empties the sample apps around it, so
// the bundles one test makes do not reach the next.
class SnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clearing is done only in private folders; elsewhere these paths would be the machine's
        // real app folders. It runs before the test as well as after, in case an earlier run
        // stopped before its TearDown.
        if (privateAppFolders())
            clearSystemApps();
    }
    void TearDown() override {
        if (privateAppFolders())
            clearSystemApps();
    }

    QString picture(const QString& name = QStringLiteral("panel.png")) const {
        return pictures.filePath(name);
    }

    TempHome home;
    // Separate from the home, so a written picture does not count as a change to the home's files.
    QTemporaryDir pictures;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on. It has to come before any bundle is made.
#define NEEDS_PRIVATE_APP_FOLDERS()                                                                \
    if (!privateAppFolders())                                                                      \
    GTEST_SKIP() << "needs private app folders (user namespaces)"

struct ModeCase {
    const char* name;
    QStringList args;
    Shows shows;
    int width;
};

class SnapshotModes : public SnapshotTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SnapshotModes, WriteTheModesContentAtItsSizeInPoints) {
    NEEDS_PRIVATE_APP_FOLDERS();
    makeAllSystemApps();
    const QSize points = contentSize(GetParam().shows);
    // The expected size comes from the same view classes the program uses, so a layout mistake
    // would appear on both sides and cancel out; the fixed width catches it.
    ASSERT_EQ(points.width(), GetParam().width);

    const Outcome run = corvella(
        QStringList{QStringLiteral("--snapshot"), picture()} + GetParam().args, home.path());
    EXPECT_EQ(run.out, wrote(picture(), points));
    EXPECT_EQ(run.status, 0);
    QImageReader reader(picture());
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), points);
    // The window's own background, not the panel's clear one.
    EXPECT_EQ(image.pixelColor(0, 0), QApplication::palette().color(QPalette::Window));
}

QStringList mode(const char* name) {
    return {QStringLiteral("--mode"), QString::fromUtf8(name)};
}

struct AppearanceCase {
    const char* name;
    QStringList args;
    Appearance::Scheme scheme;
    friend void PrintTo(const AppearanceCase& c, std::ostream* os) { *os << c.name; }
};

class SnapshotAppearance : public SnapshotTest,
                           public ::testing::WithParamInterface<AppearanceCase> {};

// Without a desktop portal and with Qt's light palette the desktop says light.
TEST_P(SnapshotAppearance, PaintsTheWindowInTheAppearanceAsked) {
    // The group shown here has no apps, so the test needs no sample bundles and runs without
    // private folders too.
    const Outcome run = corvella(QStringList{QStringLiteral("--snapshot"), picture()} +
                                     mode("empty") + GetParam().args,
                                 home.path());
    EXPECT_EQ(run.out, wrote(picture(), contentSize(Shows::VideoTools)));
    EXPECT_EQ(run.status, 0);
    const QImage image(picture());
    EXPECT_EQ(image.pixelColor(0, 0),
              ViewStyle::palette(GetParam().scheme).color(QPalette::Window));
    // A copy goes outside the temporary folder under the row's name, such as
    // snapshot-empty-Dark.png, so it outlasts the test.
    ASSERT_TRUE(image.save(QStringLiteral(CORVELLA_PICTURES "/snapshot-empty-") +
                           QString::fromUtf8(GetParam().name) + QStringLiteral(".png")));
}

INSTANTIATE_TEST_SUITE_P(
    Appearances, SnapshotAppearance,
    ::testing::Values(AppearanceCase{"Dark",
                                     {QStringLiteral("--appearance"), QStringLiteral("dark")},
                                     Appearance::Scheme::Dark},
                      AppearanceCase{"Light",
                                     {QStringLiteral("--appearance"), QStringLiteral("light")},
                                     Appearance::Scheme::Light},
                      AppearanceCase{"Desktops", {}, Appearance::Scheme::Light}),
    [](const auto& row) { return std::string(row.param.name); });

// A width is the columns, the gaps between them and the padding on both sides: 5 × 78 + 4 × 4 + 2
// × 14 = 434, 3 × 78 + 2 × 4 + 2 × 14 = 270 and 7 × 66 + 6 × 2 + 2 × 14 = 502. Mode names match by
// exact case; an unknown or missing name falls back to the everyday group, as CapitalDock shows
// with 434 instead of 502.
INSTANTIATE_TEST_SUITE_P(
    Modes, SnapshotModes,
    ::testing::Values(
        // Five columns of 78 with gaps of 4 and padding of 14: seven apps and the two actions.
        ModeCase{"Group", mode("group"), Shows::Everyday, 434},
        ModeCase{"NoMode", {}, Shows::Everyday, 434},
        ModeCase{"New", mode("new"), Shows::NewForm, 300},
        // Three columns for a group without apps.
        ModeCase{"Empty", mode("empty"), Shows::VideoTools, 270},
        // Seven columns of 66 with gaps of 2 and padding of 14, for fourteen Dock apps.
        ModeCase{"Dock", mode("dock"), Shows::Picker, 502},
        ModeCase{"CapitalGroup", mode("Group"), Shows::Everyday, 434},
        ModeCase{"CapitalDock", mode("Dock"), Shows::Everyday, 434},
        ModeCase{"ModeWithoutName", {QStringLiteral("--mode")}, Shows::Everyday, 434}),
    CaseName());

TEST_F(SnapshotTest, ScaleFactorTwoDoublesThePixelsNotThePoints) {
    NEEDS_PRIVATE_APP_FOLDERS();
    makeAllSystemApps();
    const QSize points = contentSize(Shows::Everyday);
    const Outcome run =
        corvella({QStringLiteral("--snapshot"), picture()}, home.path(), QStringLiteral("2"));
    EXPECT_EQ(run.out, wrote(picture(), points));
    EXPECT_EQ(run.status, 0);
    // For the everyday group this means 434 in the printed line and 868 pixels across in the file.
    EXPECT_EQ(QImage(picture()).size(), points * 2);
}

TEST_F(SnapshotTest, DrawsTheSamePictureEveryTime) {
    // The new-group form has a text field, whose cursor would blink.
    const QStringList args{QStringLiteral("--mode"), QStringLiteral("new")};
    // Both runs must succeed before the files are compared, since two pictures that were never
    // written could also look equal.
    ASSERT_EQ(
        corvella(QStringList{QStringLiteral("--snapshot"), picture()} + args, home.path()).status,
        0);
    const QString second = picture(QStringLiteral("again.png"));
    ASSERT_EQ(
        corvella(QStringList{QStringLiteral("--snapshot"), second} + args, home.path()).status, 0);
    EXPECT_EQ(readAll(second), readAll(picture()));
}

TEST_F(SnapshotTest, WithADisplayDrawsThere) {
    const XvfbServer server;
    if (!server.running())
        GTEST_SKIP() << "needs Xvfb";
    // Started here rather than through corvella(), which takes DISPLAY away. The platform and
    // Wayland variables are still removed, so DISPLAY alone points the program at a screen.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    process.setProcessEnvironment(env);
    process.start(kProgram, {QStringLiteral("--snapshot"), picture(), QStringLiteral("--mode"),
                             QStringLiteral("empty")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QSize points = contentSize(Shows::VideoTools);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), wrote(picture(), points));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QImage(picture()).size(), points);
}

TEST_F(SnapshotTest, RelativePathIsTakenFromTheCurrentFolderAndReplacesTheFile) {
    // Plain text under the picture's name: if it were left in place, QImage could not read it and
    // the width below would be 0, not 300.
    writeAll(picture(), "an older picture");
    const Outcome run = corvella({QStringLiteral("--snapshot"), QStringLiteral("panel.png"),
                                  QStringLiteral("--mode"), QStringLiteral("new")},
                                 pictures.path());
    // The program is given a bare file name but reports the full path. The space at the end makes
    // sure the path stops there, before the size.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Wrote ") + picture() + QLatin1Char(' ')))
        << run.out.toStdString();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(QImage(picture()).width(), 300);
}

struct EverydayCase {
    const char* name;
    // Made in this order, into /System/Applications unless the name has a folder.
    std::vector<const char*> made;
    QStringList apps;
    int width;
};

class SnapshotEveryday : public SnapshotTest, public ::testing::WithParamInterface<EverydayCase> {};

TEST_P(SnapshotEveryday, HoldsTheCandidatesFoundInTheirOrder) {
    NEEDS_PRIVATE_APP_FOLDERS();
    for (const char* made : GetParam().made) {
        const QString name = QString::fromUtf8(made);
        // A leading slash marks a full path: /Applications/Notes gives the folder /Applications
        // and the name Notes, while a bare Music goes to kSystemApps.
        if (name.startsWith(QLatin1Char('/')))
            makeSystemApp(QFileInfo(name).path(), QFileInfo(name).fileName());
        else
            makeSystemApp(kSystemApps, name);
    }

    // Stages the content in this process, which also fills Store::shared(); the checks read both
    // the store and the widget tree. Staging must follow the making of the bundles, because the
    // group holds only candidates found on disk.
    const Snapshot::Staged staged = Snapshot::stage(QStringLiteral("group"));
    const QList<AppGroup> samples{{QStringLiteral("demo"), kEveryday, GetParam().apps},
                                  {QStringLiteral("empty"), QStringLiteral("Video Tools"), {}}};
    EXPECT_EQ(Store::shared().groups(), samples);
    auto* view = qobject_cast<GroupView*>(staged.root->content());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->group(), samples[0]);
    EXPECT_EQ(staged.fitting.width(), GetParam().width);

    const Outcome run = corvella({QStringLiteral("--snapshot"), picture()}, home.path());
    EXPECT_EQ(run.out, wrote(picture(), staged.fitting));
}

// Each app and each of the two actions takes a cell, and the columns stop at five: six apps and
// seven both give 434, two apps give 4 × 78 + 3 × 4 + 2 × 14 = 352, and none keeps the three
// columns of 270. Safari in the last row is no candidate, and Mail lies in the wrong folder.
INSTANTIATE_TEST_SUITE_P(
    Candidates, SnapshotEveryday,
    ::testing::Values(
        EverydayCase{"AllSevenMadeBackwards",
                     {"Freeform", "Music", "Photos", "Mail", "Reminders", "Notes", "Calendar"},
                     kAllEveryday,
                     434},
        EverydayCase{"WithoutFreeform",
                     {"Music", "Calendar", "Photos", "Mail", "Reminders", "Notes"},
                     systemAppPaths({"Calendar", "Notes", "Reminders", "Mail", "Photos", "Music"}),
                     434},
        // Four columns; a candidate only under /Applications is not the system's.
        EverydayCase{"TwoAndOneElsewhere",
                     {"Music", "Calendar", "/Applications/Notes"},
                     systemAppPaths({"Calendar", "Music"}),
                     352},
        EverydayCase{"None", {"Safari", "/Applications/Mail"}, {}, 270}),
    CaseName());

// One tile of the picker as shown.
struct Tile {
    QString path;
    QString caption;
    bool picked;
    // Compares all three fields, so one list comparison checks the order, the paths, the captions
    // and the picks.
    friend bool operator==(const Tile&, const Tile&) = default;
    friend void PrintTo(const Tile& tile, std::ostream* out) {
        *out << tile.path.toStdString() << " \"" << tile.caption.toStdString() << '"'
             << (tile.picked ? " picked" : "");
    }
};

struct DockCase {
    const char* name;
    // Folder and name of each app made.
    QList<std::pair<QString, QString>> made;
    QList<Tile> tiles;
    int width;
};

class SnapshotDock : public SnapshotTest, public ::testing::WithParamInterface<DockCase> {};

TEST_P(SnapshotDock, ShowsTheSampleDockWithItsPicksAndTheGroupsApps) {
    NEEDS_PRIVATE_APP_FOLDERS();
    for (const auto& [folder, name] : GetParam().made)
        makeSystemApp(folder, name);
    // A Dock of the user's own, which the picture never shows.
    writeAll(home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist")),
             readAll(QStringLiteral(CORVELLA_TEST_DATA "/realworld/dock-export-2.plist")));

    const Snapshot::Staged staged = Snapshot::stage(QStringLiteral("dock"));
    auto* picker = qobject_cast<FromDockView*>(staged.root->content());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->group().name, kEveryday);
    QList<Tile> tiles;
    for (DockPickCell* cell : picker->cells()) {
        // The label stays the app's name even where the caption says In group. completeBaseName
        // drops only the last suffix, so App Store.app gives App Store.
        EXPECT_EQ(cell->app().label, QFileInfo(cell->app().path).completeBaseName());
        tiles.append({cell->app().path, cell->caption(), cell->picked()});
    }
    EXPECT_EQ(tiles, GetParam().tiles);
    // Without tiles the list comparison passes on an empty picker, so the message is looked for as
    // well.
    if (GetParam().tiles.isEmpty()) {
        QStringList texts;
        for (QLabel* label : picker->findChildren<QLabel*>())
            texts.append(label->text());
        EXPECT_TRUE(texts.contains(QStringLiteral("There are no apps kept in your Dock.")));
    }
    EXPECT_EQ(staged.fitting.width(), GetParam().width);

    const Outcome run = corvella(
        {QStringLiteral("--snapshot"), picture(), QStringLiteral("--mode"), QStringLiteral("dock")},
        home.path());
    EXPECT_EQ(run.out, wrote(picture(), staged.fitting));
}

std::pair<QString, QString> in(const QString& folder, const char* name) {
    return {folder, QString::fromUtf8(name)};
}

// Builds an expected tile; the caption is given separately because an app already in the group
// shows In group instead of its name.
Tile tile(const QString& folder, const char* name, const char* caption, bool picked = false) {
    return {folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".app"),
            QString::fromUtf8(caption), picked};
}

// The first row finds thirteen of the fourteen sample apps and takes the App Store of kSystemApps
// over its twin in kApps. Thirteen still fill seven columns, hence 502. Four columns would need 4
// × 66 + 3 × 2 + 2 × 14 = 298, yet the row expects 300, the same as the picker without tiles.
INSTANTIATE_TEST_SUITE_P(
    Apps, SnapshotDock,
    ::testing::Values(
        // Maps only under /Applications, App Store in both places, TV nowhere.
        DockCase{"AsOnAMac",
                 {in(kApps, "Safari"), in(kSystemApps, "Messages"), in(kApps, "Maps"),
                  in(kSystemApps, "Mail"), in(kSystemApps, "FaceTime"), in(kSystemApps, "Calendar"),
                  in(kSystemApps, "Photos"), in(kSystemApps, "Notes"), in(kSystemApps, "Reminders"),
                  in(kSystemApps, "Music"), in(kSystemApps, "Podcasts"),
                  in(kSystemApps, "App Store"), in(kApps, "App Store"),
                  in(kSystemApps, "System Settings"), in(kSystemApps, "Freeform")},
                 {tile(kApps, "Safari", "Safari"), tile(kSystemApps, "Messages", "Messages", true),
                  tile(kApps, "Maps", "Maps"), tile(kSystemApps, "Mail", "In group"),
                  tile(kSystemApps, "FaceTime", "FaceTime", true),
                  tile(kSystemApps, "Calendar", "In group"),
                  tile(kSystemApps, "Photos", "In group"), tile(kSystemApps, "Notes", "In group"),
                  tile(kSystemApps, "Reminders", "In group"),
                  tile(kSystemApps, "Music", "In group"), tile(kSystemApps, "Podcasts", "Podcasts"),
                  tile(kSystemApps, "App Store", "App Store"),
                  tile(kSystemApps, "System Settings", "System Settings")},
                 502},
        // Apps the group does not hold are never "In group", wherever they are.
        DockCase{
            "PicksUnderApplications",
            {in(kApps, "Messages"), in(kApps, "FaceTime"), in(kApps, "Calendar"), in(kApps, "TV")},
            {tile(kApps, "Messages", "Messages", true), tile(kApps, "FaceTime", "FaceTime", true),
             tile(kApps, "Calendar", "Calendar"), tile(kApps, "TV", "TV")},
            300},
        DockCase{"NoneFound", {in(kApps, "Freeform")}, {}, 300}),
    CaseName());

struct GroupsFileCase {
    const char* name;
    QByteArray contents;
};

class SnapshotLeavesTheUserAlone : public SnapshotTest,
                                   public ::testing::WithParamInterface<GroupsFileCase> {};

TEST_P(SnapshotLeavesTheUserAlone, GroupsLaunchersDockAndDefaultsStayByteForByte) {
    writeAll(home.file(QStringLiteral("Library/Application Support/Corvella/groups.json")),
             GetParam().contents);
    writeAll(home.file(QStringLiteral("Library/Preferences/com.apple.dock.plist")),
             readAll(QStringLiteral(CORVELLA_TEST_DATA "/realworld/dock-export-2.plist")));
    Plist defaults = Plist::dictionary();
    PlistNode::setMember(defaults.get(), "namePrefix", Plist::string(QStringLiteral("\u2605 ")));
    PlistNode::setMember(defaults.get(), "takeOutOfDock", Plist::boolean(false));
    writeAll(home.file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist")),
             defaults.toBinary());
    writeAll(home.file(QStringLiteral("Applications/Corvella/Groups/\u2605 Mine.app/Contents/"
                                      "Info.plist")),
             "<plist version=\"1.0\"><dict/></plist>\n");
    // Taken after all the files are written and before the first run; the modes then run on the
    // same home, so one comparison at the end covers all four.
    const auto before = filesBelow(home.path());

    for (const char* name : {"group", "dock", "new", "empty"}) {
        const Outcome run = corvella({QStringLiteral("--snapshot"), picture(),
                                      QStringLiteral("--mode"), QLatin1String(name)},
                                     home.path());
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Wrote "))) << name;
        EXPECT_EQ(run.status, 0) << name;
    }
    EXPECT_EQ(filesBelow(home.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    GroupsFiles, SnapshotLeavesTheUserAlone,
    ::testing::Values(GroupsFileCase{"Readable", R"([{"apps":[],"id":"1a2b3c4d","name":"Mine"}])"},
                      // Loading gives the second record a fresh id, which the store would save.
                      GroupsFileCase{"RepeatedID",
                                     R"([{"apps":[],"id":"1a2b3c4d","name":"Mine"},)"
                                     R"({"apps":[],"id":"1a2b3c4d","name":"Yours"}])"},
                      // The store sets an unreadable file aside when it saves.
                      GroupsFileCase{"Damaged", R"([{"apps":[],"id":"1a2b3c4d","name":)"}),
    CaseName());

struct FailureCase {
    const char* name;
    QString relative;
    int error;
};

class SnapshotWriteFailures : public SnapshotTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SnapshotWriteFailures, PrintTheSystemsReasonAndExitOne) {
    // The file serves twice: FileForFolder uses it where a folder is needed, and it should be the
    // only entry left at the end.
    writeAll(picture(QStringLiteral("notes.txt")), "text");
    const QString out = picture(GetParam().relative);
    const Outcome run = corvella({QStringLiteral("--snapshot"), out}, home.path());
    // The expected text comes from strerror for the same error, in the system's encoding, so no
    // wording is fixed here.
    EXPECT_EQ(run.out, QString::fromLocal8Bit(std::strerror(GetParam().error)) + QLatin1Char('\n'));
    EXPECT_EQ(run.status, 1);
    // A failed run must leave nothing behind, neither the missing folder nor a half-written
    // picture.
    EXPECT_EQ(QDir(pictures.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notes.txt")});
}

// ENOENT is the system's answer when a folder on the way is missing, ENOTDIR when a plain file
// stands in its place.
INSTANTIATE_TEST_SUITE_P(
    Outputs, SnapshotWriteFailures,
    ::testing::Values(FailureCase{"MissingFolder", QStringLiteral("missing/panel.png"), ENOENT},
                      FailureCase{"FileForFolder", QStringLiteral("notes.txt/panel.png"), ENOTDIR}),
    CaseName());

} // namespace

// The create, rename and delete modes, run as the real built program in a temporary HOME.
#include "CommandLineFixture.h"
#include "platform/AppFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each step is a new process, so the three share nothing but the disk: rename has to find what
// create saved, and delete what rename saved.
TEST_F(CommandLineTest, CreateRenameDeleteKeepFileBundleAndDockInStep) {
    // The slash turns into a dash and the outer spaces go, so the name is kept as "Video - Tools".
    // Four app arguments leave two apps: appA and A.app are the same bundle, and notes.txt is no
    // app.
    const Result created =
        corvella({QStringLiteral("--create"), QStringLiteral("  Video / Tools "), appA,
                  QStringLiteral("A.app"), QStringLiteral("./notes.txt"), appB});
    EXPECT_EQ(created.out, QStringLiteral("Created Video - Tools with 2 apps: %1\n")
                               .arg(bundle(QStringLiteral("Video - Tools"))));
    EXPECT_EQ(created.status, 0);
    EXPECT_TRUE(QFileInfo(bundle(QStringLiteral("Video - Tools")) +
                          QStringLiteral("/Contents/MacOS/CorvellaLauncher"))
                    .isExecutable());
    EXPECT_TRUE(dock().contains("Video - Tools"));
    EXPECT_TRUE(readAll(groupsFile()).contains("\"name\" : \"Video - Tools\""));

    // Lookup ignores case, so "video - TOOLS" finds "Video - Tools".
    const Result renamed = corvella(
        {QStringLiteral("--rename"), QStringLiteral("video - TOOLS"), QStringLiteral(" Clips ")});
    // The message repeats the new name as typed, spaces included, while the bundle and the Dock
    // get the trimmed "Clips".
    EXPECT_EQ(renamed.out, QStringLiteral("Renamed to  Clips \n"));
    EXPECT_EQ(renamed.status, 0);
    EXPECT_FALSE(QFileInfo::exists(bundle(QStringLiteral("Video - Tools"))));
    EXPECT_TRUE(QFileInfo::exists(bundle(QStringLiteral("Clips"))));
    EXPECT_TRUE(dock().contains("Clips"));
    EXPECT_FALSE(dock().contains("Video - Tools"));

    // Here the message shows the stored name "Clips", not the typed "clips".
    const Result deleted = corvella({QStringLiteral("--delete"), QStringLiteral("clips")});
    EXPECT_EQ(deleted.out, QStringLiteral("Deleted Clips\n"));
    EXPECT_EQ(deleted.status, 0);
    EXPECT_FALSE(QFileInfo::exists(bundle(QStringLiteral("Clips"))));
    EXPECT_FALSE(dock().contains("Clips"));
    // Deleting the last group leaves a file with an empty array in the store's own layout; the
    // file itself stays.
    EXPECT_EQ(readAll(groupsFile()), QByteArray("[\n\n]"));
    // The deleted bundle is moved to the trash. Finding Clips.app alone there also shows that the
    // rename did not leave the old "Video - Tools" bundle behind in the trash.
    EXPECT_EQ(QDir(home.file(QStringLiteral(".local/share/Trash/files")))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Clips.app")}));
}

TEST_F(CommandLineTest, CreateKeepsOnlyAppsOnceAndCountsThem) {
    // Three arguments count as one app: the second appA is a duplicate and the text file is
    // dropped without failing the run. The message has no singular form, hence "1 apps".
    const Result created = corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA, appA,
                                     home.file(QStringLiteral("Apps/notes.txt"))});
    EXPECT_EQ(created.out,
              QStringLiteral("Created Work with 1 apps: %1\n").arg(bundle(QStringLiteral("Work"))));
    EXPECT_EQ(created.status, 0);
}

TEST_F(CommandLineTest, AliasesOfAppsStandForTheirTargets) {
    // The link's own name has no .app ending, so the program has to follow it to see that it leads
    // to a bundle.
    QFile::link(appB, home.file(QStringLiteral("Apps/Shortcut")));
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), QStringLiteral("Shortcut")});
    // The groups file writes each slash as \/, so the expected path needs the same escaping before
    // the search: /x/B.app is looked for as \/x\/B.app.
    EXPECT_TRUE(readAll(groupsFile())
                    .contains(QDir::cleanPath(appB)
                                  .replace(QStringLiteral("/"), QStringLiteral("\\/"))
                                  .toUtf8()));
}

struct FailureCase {
    // Also used as the test's name suffix, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    QStringList args;
    // The expected line without its line break, which the test body appends.
    QString out;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of
    // dumping the bytes of the struct.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineFailures : public CommandLineTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CommandLineFailures, PrintOneLineExitOneAndChangeNothing) {
    // The duplicate and rename cases need an existing group: "WORK" is refused because "Work" is
    // there. Both files are read after this run, so the comparison covers the failing run alone.
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA});
    const QByteArray file = readAll(groupsFile());
    const QByteArray dockBefore = dock();
    const Result result = corvella(GetParam().args);
    EXPECT_EQ(result.out, GetParam().out + QLatin1Char('\n'));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readAll(groupsFile()), file);
    EXPECT_EQ(dock(), dockBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CommandLineFailures,
    ::testing::Values(
        FailureCase{"EmptyName", args({"--create", ""}), QStringLiteral("Enter a name first")},
        FailureCase{"SpacesName", args({"--create", "   "}), QStringLiteral("Enter a name first")},
        FailureCase{"DotName", args({"--create", ".Work"}),
                    QStringLiteral("A name can't start with a dot")},
        FailureCase{"LongName", args({"--create", "12345678901234567890123456789012345678901"}),
                    QStringLiteral("Keep the name under 40 characters")},
        FailureCase{"PlusName", args({"--create", "new group"}),
                    QStringLiteral("That name belongs to the + button")},
        FailureCase{"DuplicateName", args({"--create", "WORK"}),
                    QStringLiteral("You already have a group called WORK")},
        FailureCase{"RenameWithoutNewName", args({"--rename", "Work"}),
                    QStringLiteral("No group called Work")},
        FailureCase{"RenameUnknown", args({"--rename", "Play", "Fun"}),
                    QStringLiteral("No group called Play")},
        FailureCase{"RenameToPlus", args({"--rename", "work", "New Group"}),
                    QStringLiteral("That name belongs to the + button")},
        FailureCase{"DeleteUnknown", args({"--delete", "wrk"}),
                    QStringLiteral("No group called wrk")},
        FailureCase{"UnknownDock", args({"--dock", "Plank"}),
                    QStringLiteral("No dock called Plank: choose auto, corvella, plank or gnome")},
        FailureCase{"UnknownAppearance", args({"--snapshot", "out.png", "--appearance", "Dark"}),
                    QStringLiteral("No appearance called Dark: choose light or dark")},
        FailureCase{"LineBreakInName", args({"--create", "Work\nPlay"}),
                    QStringLiteral("A name can't contain control characters or line breaks")},
        FailureCase{"TerminalColoursInName", args({"--rename", "Work", "\x1b[31mRed"}),
                    QStringLiteral("A name can't contain control characters or line breaks")},
        FailureCase{"ZeroWidthName", args({"--create", "\u200B\u2060\u00AD"}),
                    QStringLiteral("Enter a name first")},
        FailureCase{"ByteOrderMarkName", args({"--create", " \uFEFF "}),
                    QStringLiteral("Enter a name first")},
        FailureCase{"RightToLeftOverrideName", args({"--create", "\u202Eppa.liaM"}),
                    QStringLiteral("A name can't contain control characters or line breaks")},
        FailureCase{"RenameToARightToLeftIsolate", args({"--rename", "Work", "\u2067Play"}),
                    QStringLiteral("A name can't contain control characters or line breaks")},
        FailureCase{"LeftToRightMarkName", args({"--create", "Play\u200E"}),
                    QStringLiteral("A name can't contain control characters or line breaks")},
        FailureCase{"DuplicateWithZeroWidthSpace", args({"--create", "Work\u200B"}),
                    QStringLiteral("You already have a group called Work\u200B")},
        FailureCase{"DuplicateWithWordJoinerOtherCase", args({"--create", "W\u2060ORK"}),
                    QStringLiteral("You already have a group called W\u2060ORK")}),
    [](const auto& test) { return std::string(test.param.name); });

// Desktop entries among the app arguments: by path or by desktop file id, and the entries that
// are no apps, which are dropped as any other file is.
struct EntryArgsCase {
    const char* name;
    QStringList apps;   // after "--create Web"; "%1" stands for the home folder
    QStringList stored; // the group's apps as the groups file keeps them; "%1" the home folder
    friend void PrintTo(const EntryArgsCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineEntries : public CommandLineTest,
                           public ::testing::WithParamInterface<EntryArgsCase> {
  protected:
    // This override replaces the base version, so it has to call it: the mixed case also needs
    // A.app, B.app and notes.txt.
    void SetUp() override {
        CommandLineTest::SetUp();
        const QByteArray app = "Type=Application\nName=Editor\nExec=/bin/true\n";
        // The folder XDG_DATA_DIRS names in the test home.
        const QString system = home.file(QStringLiteral(".system-share/applications/"));
        // A dash in a desktop file id can belong to the file name or stand for a subfolder.
        // debian-xterm.desktop covers the first, and kde/foo.desktop, asked for as
        // kde-foo.desktop, the second.
        writeEntry(system + QStringLiteral("debian-xterm.desktop"), app);
        writeEntry(system + QStringLiteral("kde/foo.desktop"), app);
        // A valid app under the same name as the Type=Link entry in Apps below. If the bare word
        // "site.desktop" were looked up as an id, this one would be kept; the case expects no app,
        // so the file in the working folder must win.
        writeEntry(system + QStringLiteral("site.desktop"), app);
        const QString here = home.file(QStringLiteral("Apps/"));
        writeEntry(here + QStringLiteral("Editor.desktop"), app);
        // Two names for one entry, which must end up as a single stored app.
        ASSERT_TRUE(QFile::link(here + QStringLiteral("Editor.desktop"),
                                here + QStringLiteral("Editor link.desktop")));
        writeEntry(here + QStringLiteral("site.desktop"),
                   "Type=Link\nName=Site\nURL=https://example.org\n");
        writeEntry(here + QStringLiteral("hidden.desktop"), app + "Hidden=true\n");
        // The byte E9 is é in Latin-1, but in UTF-8 it opens a longer sequence that the line break
        // cuts off, so the file does not decode.
        writeEntry(here + QStringLiteral("latin1.desktop"),
                   "Type=Application\nName=Caf\xe9\nExec=/bin/true\n");
        // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a
        // writer, and the run would hang until the fixture's 60-second limit.
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(here + QStringLiteral("pipe.desktop")).constData(), 0600),
            0);
    }

    // The groups file with the one group "Web" holding `apps`, as the store writes it.
    static QByteArray groupsFileWith(const QStringList& apps, const QByteArray& id) {
        // Slashes are escaped as \/ here too, because the result is compared with the file byte
        // for byte.
        QByteArrayList items;
        for (const QString& app : apps)
            items.append("      \"" + app.toUtf8().replace("/", "\\/") + "\"");
        // The keys stand in alphabetical order. With no apps the join yields nothing, which leaves
        // one blank line between the brackets, the same layout as an empty group list.
        return "[\n  {\n    \"apps\" : [\n" + items.join(",\n") + "\n    ],\n    \"id\" : \"" + id +
               "\",\n    \"name\" : \"Web\"\n  }\n]";
    }
};

TEST_P(CommandLineEntries, KeepTheAppsByTheirStoredPaths) {
    QStringList args = {QStringLiteral("--create"), QStringLiteral("Web")};
    // Words without "%1" are passed as they are, since QString::arg warns when it finds no place
    // marker. The stored paths below all have one.
    for (const QString& app : GetParam().apps)
        args.append(app.contains(QStringLiteral("%1")) ? app.arg(home.path()) : app);
    QStringList stored;
    for (const QString& app : GetParam().stored)
        stored.append(app.arg(home.path()));

    // The expected count comes from the stored list, not from the arguments:
    // MixedWithBundlesInOrder passes five words and expects 4. When every word is dropped, the
    // group is still created with 0 apps and the status stays 0.
    const Result created = corvella(args);
    EXPECT_EQ(created.out, QStringLiteral("Created Web with %1 apps: %2\n")
                               .arg(stored.size())
                               .arg(bundle(QStringLiteral("Web"))));
    EXPECT_EQ(created.status, 0);
    const QByteArray file = readAll(groupsFile());
    // The test cannot know the new group's id beforehand, so it reads the id back and puts it into
    // the expected text. Everything else in the file has to match exactly.
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("\"id\" : \"([0-9a-f]+)\""))
            .match(QString::fromUtf8(file));
    ASSERT_TRUE(id.hasMatch()) << file.toStdString();
    EXPECT_EQ(file, groupsFileWith(stored, id.captured(1).toUtf8()));
}

// Stored apps keep the order of the arguments: B.app, Editor.desktop, notes.txt, A.app and the
// xterm id become the same list without notes.txt. An entry reached through a link is stored under
// its target's path.
INSTANTIATE_TEST_SUITE_P(
    Apps, CommandLineEntries,
    ::testing::Values(
        EntryArgsCase{"AbsolutePath",
                      {QStringLiteral("%1/Apps/Editor.desktop")},
                      {QStringLiteral("%1/Apps/Editor.desktop")}},
        EntryArgsCase{"RelativePath",
                      {QStringLiteral("./Editor.desktop")},
                      {QStringLiteral("%1/Apps/Editor.desktop")}},
        EntryArgsCase{"DesktopFileId",
                      {QStringLiteral("debian-xterm.desktop")},
                      {QStringLiteral("%1/.system-share/applications/debian-xterm.desktop")}},
        EntryArgsCase{"DesktopFileIdInASubfolder",
                      {QStringLiteral("kde-foo.desktop")},
                      {QStringLiteral("%1/.system-share/applications/kde/foo.desktop")}},
        EntryArgsCase{"UnknownIdIsDropped", {QStringLiteral("nowhere.desktop")}, {}},
        EntryArgsCase{"FileHereIsAPathNotAnId", {QStringLiteral("site.desktop")}, {}},
        EntryArgsCase{"TypeLinkIsDropped", {QStringLiteral("%1/Apps/site.desktop")}, {}},
        EntryArgsCase{"HiddenIsDropped", {QStringLiteral("hidden.desktop")}, {}},
        EntryArgsCase{"MissingIsDropped", {QStringLiteral("%1/Apps/gone.desktop")}, {}},
        EntryArgsCase{"FifoIsDroppedWithoutWaiting", {QStringLiteral("pipe.desktop")}, {}},
        EntryArgsCase{"NotUtf8IsDropped", {QStringLiteral("latin1.desktop")}, {}},
        EntryArgsCase{"MixedWithBundlesInOrder",
                      {QStringLiteral("B.app"), QStringLiteral("Editor.desktop"),
                       QStringLiteral("notes.txt"), QStringLiteral("%1/Apps/A.app"),
                       QStringLiteral("debian-xterm.desktop")},
                      {QStringLiteral("%1/Apps/B.app"), QStringLiteral("%1/Apps/Editor.desktop"),
                       QStringLiteral("%1/Apps/A.app"),
                       QStringLiteral("%1/.system-share/applications/debian-xterm.desktop")}},
        EntryArgsCase{"DuplicateThroughALink",
                      {QStringLiteral("Editor.desktop"), QStringLiteral("Editor link.desktop")},
                      {QStringLiteral("%1/Apps/Editor.desktop")}}),
    [](const auto& test) { return std::string(test.param.name); });

// Words that Qt reads as its own options when it is handed the arguments.
struct QtOptionCase {
    const char* name;
    QStringList args;
    QString out; // "%1" is the launcher path of the group `group`
    QString group;
    int status;
    friend void PrintTo(const QtOptionCase& c, std::ostream* os) { *os << c.name; }
};

class QtOptionWords : public CommandLineTest, public ::testing::WithParamInterface<QtOptionCase> {};

// Qt's application object takes -platform and the word after it out of the arguments it is given.
// A mode that read what is left of "--create -platform A.app" would have lost both the name and
// the app.
TEST_P(QtOptionWords, AreTheProgramsOwnArguments) {
    const Result result = corvella(GetParam().args);
    // Failure texts hold no "%1", so arg leaves them unchanged and the group of those cases plays
    // no part.
    EXPECT_EQ(result.out, GetParam().out.arg(bundle(GetParam().group)) + QLatin1Char('\n'));
    EXPECT_EQ(result.status, GetParam().status);
}

// Among the apps, -platform is just a word that names no app, so "-platform A.app B.app" counts 2.
// After --delete the first word is the name, and the "xcb" behind it does not alter the outcome.
INSTANTIATE_TEST_SUITE_P(
    Modes, QtOptionWords,
    ::testing::Values(
        QtOptionCase{"CreateNamedPlatform", args({"--create", "-platform", "A.app"}),
                     QStringLiteral("Created -platform with 1 apps: %1"),
                     QStringLiteral("-platform"), 0},
        QtOptionCase{"CreateWithPlatformAmongApps",
                     args({"--create", "Work", "-platform", "A.app", "B.app"}),
                     QStringLiteral("Created Work with 2 apps: %1"), QStringLiteral("Work"), 0},
        QtOptionCase{"CreateNamedStyle", args({"--create", "-style", "B.app"}),
                     QStringLiteral("Created -style with 1 apps: %1"), QStringLiteral("-style"), 0},
        QtOptionCase{"DeleteDisplay", args({"--delete", "-display"}),
                     QStringLiteral("No group called -display"), QString(), 1},
        QtOptionCase{"DeletePlatformBeforeAPlugin", args({"--delete", "-platform", "xcb"}),
                     QStringLiteral("No group called -platform"), QString(), 1},
        QtOptionCase{"RenameToPlatform", args({"--rename", "-platform", "-platform", "minimal"}),
                     QStringLiteral("No group called -platform"), QString(), 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CommandLineTest, MissingLauncherProgramFailsCreateAndLeavesTheFile) {
    // A copy of the program's bundle without the launcher program it copies into every group.
    const QString copy = home.file(QStringLiteral("Copy.app/Contents/MacOS"));
    QDir().mkpath(copy);
    // Only the main executable is copied. The program looks for the launcher relative to where it
    // runs from, so starting this copy is enough to make it missing.
    QFile::copy(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"),
                copy + QStringLiteral("/Corvella"));
    QFile::setPermissions(copy + QStringLiteral("/Corvella"), QFile::ReadOwner | QFile::ExeOwner);
    // The program itself writes an empty list with line breaks inside the brackets, so this
    // compact "[]" would reveal even a rewrite that changed no group.
    writeAll(groupsFile(), "[]");
    const Result result = corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA},
                                   copy + QStringLiteral("/Corvella"));
    EXPECT_EQ(result.out,
              QStringLiteral("Corvella's launcher is missing. Download Corvella again.\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readAll(groupsFile()), QByteArray("[]"));
}

TEST_F(CommandLineTest, HandEditedRecordsThatClimbOutAreNoGroups) {
    // The file a climbing name would reach: Applications/Corvella/Groups/ plus "../../Target" plus
    // ".app" resolves to Applications/Target.app. Acting on the record would move or delete that
    // bundle.
    const QString victim = home.file(QStringLiteral("Applications/Target.app/Contents/PkgInfo"));
    writeAll(victim, "APPLtrgt");
    // In JSON \/ is an escaped slash, so the name reads "../../Target", exactly what the commands
    // below ask for. The refusal therefore comes from the record being ignored, not from a
    // spelling that fails to match.
    const QByteArray file = R"([{"apps":[],"id":"0000000b","name":"..\/..\/Target"}])";
    writeAll(groupsFile(), file);
    const Result deleted = corvella({QStringLiteral("--delete"), QStringLiteral("../../Target")});
    EXPECT_EQ(deleted.out, QStringLiteral("No group called ../../Target\n"));
    EXPECT_EQ(deleted.status, 1);
    const Result renamed = corvella(
        {QStringLiteral("--rename"), QStringLiteral("../../Target"), QStringLiteral("Mine")});
    EXPECT_EQ(renamed.out, QStringLiteral("No group called ../../Target\n"));
    EXPECT_EQ(readAll(victim), QByteArray("APPLtrgt"));
    // The ignored record also stays in the file; neither failed run rewrites it.
    EXPECT_EQ(readAll(groupsFile()), file);
}

TEST_F(CommandLineTest, RenameToItsOwnNameRepairsATileARenameLeftBehind) {
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA});
    // A rename to Jobs that was killed after saving and before writing the Dock.
    writeAll(groupsFile(), readAll(groupsFile()).replace("\"Work\"", "\"Jobs\""));
    // Now the groups file and the bundle agree on Jobs, and the Dock alone still refers to Work.
    QDir().rename(bundle(QStringLiteral("Work")), bundle(QStringLiteral("Jobs")));
    // Without a stale tile there would be nothing to repair, and the checks below would prove
    // nothing.
    ASSERT_TRUE(dock().contains("Work.app"));

    // The group's own name must not be refused as a duplicate, nor may the run stop early because
    // old and new name are equal: the Dock has to be written either way.
    const Result result =
        corvella({QStringLiteral("--rename"), QStringLiteral("Jobs"), QStringLiteral("Jobs")});
    EXPECT_EQ(result.out, QStringLiteral("Renamed to Jobs\n"));
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(dock().contains("Work"));
    // The trailing slash ties the match to the tile's path; a label reading "Jobs" would not be
    // enough.
    EXPECT_TRUE(dock().contains("Jobs.app/"));
}

// Root may write anywhere, so the support folder is made immutable for the failing save.
class ImmutableFolder {
  public:
    explicit ImmutableFolder(QString folder) : path(std::move(folder)) {
        // A chattr that is absent, fails or is not permitted gives a nonzero result, which leaves
        // set false so that the test can skip.
        set =
            QProcess::execute(QStringLiteral("/usr/bin/chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    // The flag has to come off before the temporary home is removed, or its contents could not be
    // deleted. As a local of the test body, the guard is destroyed before the fixture and its
    // home.
    ~ImmutableFolder() {
        if (set)
            QProcess::execute(QStringLiteral("/usr/bin/chattr"), {QStringLiteral("-i"), path});
    }
    // A copy would clear the flag in its own destructor while the first guard still counts on it.
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool set = false;

  private:
    QString path;
};

TEST_F(CommandLineTest, AGroupsFileThatCannotBeSavedIsAFailure) {
    // This has to run before the folder is locked: it creates the groups file and the group that
    // the delete below tries to remove.
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA});
    const QByteArray file = readAll(groupsFile());
    // On a folder the flag blocks adding, renaming and removing entries, even for root, so a save
    // that puts a new file in place fails.
    const ImmutableFolder locked(QFileInfo(groupsFile()).absolutePath());
    if (!locked.set)
        GTEST_SKIP() << "this file system cannot make a folder immutable";
    // "Operation not permitted" is the system's text for EPERM, the error an immutable folder
    // gives; ordinary missing permissions would read "Permission denied".
    const QString failure =
        QStringLiteral("Couldn't write “%1”: Operation not permitted\n").arg(groupsFile());

    const Result created = corvella({QStringLiteral("--create"), QStringLiteral("Play"), appB});
    EXPECT_EQ(created.out, failure);
    EXPECT_EQ(created.status, 1);
    const Result deleted = corvella({QStringLiteral("--delete"), QStringLiteral("Work")});
    EXPECT_EQ(deleted.out, failure);
    EXPECT_EQ(deleted.status, 1);
    // Work is still listed and Play was not added, so neither failed save left a partial change.
    EXPECT_EQ(readAll(groupsFile()), file);
}

} // namespace

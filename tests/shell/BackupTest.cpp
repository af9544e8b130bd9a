// The export and import modes, run as the real built program in a temporary HOME: the backup's
// exact bytes, the merge into an empty home and into one with groups of the same names, and the
// files an import refuses whole.
#include "CommandLineFixture.h"
#include "launcher/Printers.h"
#include "model/GroupsBackup.h"
#include "model/GroupsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Failures show the groups by name and apps.
namespace GroupsBackup {
// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// Group itself. Moved into the unnamed namespace below, it would no longer be picked when two
// lists of groups differ.
void PrintTo(const Group& group, std::ostream* out) {
    *out << group.name.toStdString() << " [" << group.apps.join(u',').toStdString() << "]";
}
} // namespace GroupsBackup

namespace {

// The helpers read what the program left on disk rather than asking the program, so a test
// compares its printed lines with the real outcome.
class BackupTest : public CommandLineTest {
  protected:
    // The store's groups as the groups file holds them, without their ids.
    QList<GroupsBackup::Group> stored() const {
        // Ids are dropped because an import into an emptied home makes its groups anew, while
        // names, apps and their order must come back the same. When the file doesn't decode, one
        // group called “damaged” stands in, so the comparison fails with a readable name instead
        // of reading an empty optional. The loop may run over this expression directly because
        // value_or returns a list of its own, which lives until the loop ends.
        QList<GroupsBackup::Group> groups;
        for (const AppGroup& group :
             GroupsFile::decode(readAll(groupsFile()))
                 .value_or(
                     QList<AppGroup>{{QStringLiteral("damaged"), QStringLiteral("damaged"), {}}}))
            groups.append({group.name, group.apps});
        return groups;
    }
    // The names come back sorted, not in the store's order, so expected lists are written
    // alphabetically: groups made as Work, Games, Empty are compared as Empty, Games, Work.
    QStringList bundles() const {
        return QDir(home.file(QStringLiteral("Applications/Corvella/Groups")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A fresh machine: no groups file, launchers or Dock of the program's.
    void emptyHome() {
        // The sample apps in Apps and the backup in the top folder of the home lie outside both
        // removed folders. A later import therefore still finds its file, and the paths in it
        // still lead to the same apps.
        QDir(home.file(QStringLiteral("Library"))).removeRecursively();
        QDir(home.file(QStringLiteral("Applications"))).removeRecursively();
    }
    // The space in the file name also checks that the path travels through the arguments and the
    // messages in one piece.
    QString backup() const { return home.file(QStringLiteral("Corvella Groups.json")); }
};

// B is given before A, so an export that sorted the apps would fail here. The second name has
// UTF-8 text and quotes in it, and its group has no apps, which covers escaping and the empty
// list.
TEST_F(BackupTest, ExportWritesEveryGroupInTheStoresOrder) {
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appB, appA});
    corvella({QStringLiteral("--create"), QStringLiteral("Café ★ \"1\"")});
    // A relative path is taken from the folder the program runs in.
    const Result exported = corvella({QStringLiteral("--export"), QStringLiteral("../out.json")});
    // The program runs in the home's Apps folder, so ../out.json lands directly in the home, and
    // the message gives that full path without the dots.
    EXPECT_EQ(
        exported.out,
        QStringLiteral("Exported 2 groups to %1\n").arg(home.file(QStringLiteral("out.json"))));
    EXPECT_EQ(exported.status, 0);
    const QByteArray apps = home.file(QStringLiteral("Apps")).toUtf8();
    // The layout is compared byte by byte: keys in alphabetical order, four spaces for each level,
    // an empty list spread over two lines and a line break at the end. The accented letter and the
    // star are stored as plain UTF-8, and only the quotes are escaped with a backslash. Any change
    // to the writer's formatting shows up here.
    EXPECT_EQ(readAll(home.file(QStringLiteral("out.json"))),
              "{\n"
              "    \"format\": \"corvella-groups\",\n"
              "    \"groups\": [\n"
              "        {\n"
              "            \"apps\": [\n"
              "                \"" +
                  apps +
                  "/B.app\",\n"
                  "                \"" +
                  apps +
                  "/A.app\"\n"
                  "            ],\n"
                  "            \"name\": \"Work\"\n"
                  "        },\n"
                  "        {\n"
                  "            \"apps\": [\n"
                  "            ],\n"
                  "            \"name\": \"Caf\xc3\xa9 \xe2\x98\x85 \\\"1\\\"\"\n"
                  "        }\n"
                  "    ],\n"
                  "    \"version\": 1\n"
                  "}\n");
}

// Three exports fail in turn: into a folder that doesn't exist, onto the groups file, and from a
// damaged groups file. After each one the test checks that what was on disk before is still there.
TEST_F(BackupTest, ExportFailureIsOneLineAndWritesNothing) {
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA});
    // Kept for two uses: to show that the export onto the groups file left it alone, and as the
    // source of the damaged copy further down.
    const QByteArray file = readAll(groupsFile());
    const Result intoMissingFolder =
        corvella({QStringLiteral("--export"), home.file(QStringLiteral("nowhere/out.json"))});
    EXPECT_EQ(intoMissingFolder.out,
              QStringLiteral("Couldn't write “%1”: No such file or directory\n")
                  .arg(home.file(QStringLiteral("nowhere/out.json"))));
    EXPECT_EQ(intoMissingFolder.status, 1);
    const Result ontoTheGroupsFile = corvella({QStringLiteral("--export"), groupsFile()});
    EXPECT_EQ(ontoTheGroupsFile.out,
              QStringLiteral("Couldn't write “%1”: that is Corvella's own groups file\n")
                  .arg(groupsFile()));
    EXPECT_EQ(ontoTheGroupsFile.status, 1);
    EXPECT_EQ(readAll(groupsFile()), file);
    // The missing parent folder must not be created on the way to the error.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("nowhere"))));

    // A damaged groups file reads as no groups: a backup made of them would lose the good one.
    corvella({QStringLiteral("--export"), backup()});
    const QByteArray good = readAll(backup());
    // Losing its last two bytes leaves the file unreadable, though nearly all of its content is
    // still there.
    writeAll(groupsFile(), file.chopped(2));
    const Result fromDamaged = corvella({QStringLiteral("--export"), backup()});
    EXPECT_EQ(fromDamaged.out,
              QStringLiteral("Couldn't export the groups: “%1” can't be read, so nothing was "
                             "written\n")
                  .arg(groupsFile()));
    EXPECT_EQ(fromDamaged.status, 1);
    EXPECT_EQ(readAll(backup()), good);
    // The damaged file stays as it was too, so an export neither repairs nor replaces it.
    EXPECT_EQ(readAll(groupsFile()), file.chopped(2));
}

// The three groups have two, one and no apps, which covers both “1 app” and the plural used for 0
// and 2.
TEST_F(BackupTest, ImportIntoAnEmptyHomeMakesTheGroupsAgainThenFindsThemUpToDate) {
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appB, appA});
    corvella({QStringLiteral("--create"), QStringLiteral("Games"), appA});
    corvella({QStringLiteral("--create"), QStringLiteral("Empty")});
    corvella({QStringLiteral("--export"), backup()});
    // Has to be read before emptyHome, which deletes the groups file along with Library.
    const QList<GroupsBackup::Group> before = stored();
    emptyHome();

    const Result imported = corvella({QStringLiteral("--import"), backup()});
    EXPECT_EQ(
        imported.out,
        QStringLiteral("Created Work (2 apps)\nCreated Games (1 app)\nCreated Empty (0 apps)\n"));
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(bundles(), QStringList({QStringLiteral("Empty.app"), QStringLiteral("Games.app"),
                                      QStringLiteral("Work.app")}));
    EXPECT_TRUE(dock().contains("Work.app") && dock().contains("Games.app") &&
                dock().contains("Empty.app"));

    // The second import is compared on the raw bytes instead of through stored(), so a change of
    // ids or formatting would count as a change as well.
    const QByteArray file = readAll(groupsFile());
    const Result again = corvella({QStringLiteral("--import"), backup()});
    EXPECT_EQ(again.out, QStringLiteral("Work is up to date\nGames is up to date\nEmpty is up to "
                                        "date\n"));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(readAll(groupsFile()), file);
}

// The backup lists Fun first, so its line is printed first, yet the store ends up as Work, Tools,
// Fun: existing groups keep their places and new ones go to the end.
TEST_F(BackupTest, ImportAppendsMissingAppsToGroupsOfTheSameNameAndAddsTheNewOnes) {
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA});
    corvella({QStringLiteral("--create"), QStringLiteral("Tools")});
    const QString gone = home.file(QStringLiteral("Gone/Old.app"));
    // “ WORK ” finds Work despite its spaces and capitals, and the stored spelling stays. Of its
    // three apps, A is already in the group, Gone/Old.app is added, and Gone/Old.app/../B.app is
    // added as Gone/B.app, which makes the 2 in the message. The unknown “colour” key is ignored.
    writeAll(backup(), QStringLiteral(R"({"format": "corvella-groups", "version": 1, "groups": [
        {"name": "Fun", "apps": ["%1", "%2"], "colour": "red"},
        {"name": " WORK ", "apps": ["%3", "%2", "%2/../B.app"]},
        {"name": "tools", "apps": []}]})")
                           .arg(appB, gone, appA)
                           .toUtf8());

    const Result imported = corvella({QStringLiteral("--import"), backup()});
    EXPECT_EQ(imported.out,
              QStringLiteral("Created Fun (2 apps)\nAdded 2 apps to Work\nTools is up to date\n"));
    EXPECT_EQ(imported.status, 0);
    // A missing app stays in its group: it shows as missing until it is back.
    EXPECT_EQ(stored(),
              QList<GroupsBackup::Group>(
                  {{QStringLiteral("Work"), {appA, gone, home.file(QStringLiteral("Gone/B.app"))}},
                   {QStringLiteral("Tools"), {}},
                   {QStringLiteral("Fun"), {appB, gone}}}));
    EXPECT_EQ(bundles(), QStringList({QStringLiteral("Fun.app"), QStringLiteral("Tools.app"),
                                      QStringLiteral("Work.app")}));
}

// Adding an app to an existing group works without the launcher program, but making a new group
// needs it. So Work gains B, Play fails and Later isn't tried. What was done before the failure
// stays, unlike with the refused files below, which change nothing.
TEST_F(BackupTest, ALauncherThatCannotBeWrittenStopsTheImportAtItsGroup) {
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA});
    // A copy of the program's bundle without the launcher program it copies into every group.
    const QString copy = home.file(QStringLiteral("Copy.app/Contents/MacOS"));
    // QFile::copy doesn't create folders, so the path has to exist first.
    QDir().mkpath(copy);
    QFile::copy(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"),
                copy + QStringLiteral("/Corvella"));
    // The copy must be readable and executable by its owner, or it couldn't be started in place of
    // the built program.
    QFile::setPermissions(copy + QStringLiteral("/Corvella"), QFile::ReadOwner | QFile::ExeOwner);
    writeAll(backup(), QStringLiteral(R"({"format": "corvella-groups", "version": 1, "groups": [
        {"name": "work", "apps": ["%1"]}, {"name": "Play", "apps": []},
        {"name": "Later", "apps": []}]})")
                           .arg(appB)
                           .toUtf8());

    const Result imported =
        corvella({QStringLiteral("--import"), backup()}, copy + QStringLiteral("/Corvella"));
    EXPECT_EQ(imported.out,
              QStringLiteral("Added 1 app to Work\nCouldn't import “%1”: group 2 “Play”: "
                             "Corvella's launcher is missing. Download Corvella again.\n")
                  .arg(backup()));
    EXPECT_EQ(imported.status, 1);
    EXPECT_EQ(stored(), QList<GroupsBackup::Group>({{QStringLiteral("Work"), {appA, appB}}}));
}

// A file the import refuses: what it holds (or a maker for a large one), and the reason shown
// after "Couldn't import “PATH”: ".
struct RefusedCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. The bytes are made when
    // the case runs, so listing the cases doesn't build the 16 MiB file.
    QByteArray (*bytes)();
    QString reason;
    // Without this, GoogleTest would print the raw bytes of the struct as the parameter.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

// BackupTest is an ordinary fixture, so the parameter interface is added beside it; TEST_P needs
// both.
class RefusedBackups : public BackupTest, public ::testing::WithParamInterface<RefusedCase> {};

// The store starts with one group, so there is a file, a bundle and a Dock that a half-done import
// could alter. All three are taken before the import and compared after it.
TEST_P(RefusedBackups, ChangeNothingAndSayWhyInOneLine) {
    corvella({QStringLiteral("--create"), QStringLiteral("Work"), appA});
    const QByteArray file = readAll(groupsFile());
    const QByteArray dockBefore = dock();
    const QStringList bundlesBefore = bundles();
    writeAll(backup(), GetParam().bytes());

    const Result result = corvella({QStringLiteral("--import"), backup()});
    EXPECT_EQ(result.out,
              QStringLiteral("Couldn't import “%1”: %2\n").arg(backup(), GetParam().reason));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readAll(groupsFile()), file);
    EXPECT_EQ(dock(), dockBefore);
    EXPECT_EQ(bundles(), bundlesBefore);
}

// A backup holding these groups (JSON text of each).
QByteArray holding(const QByteArray& groups) {
    // Several groups are passed as one text with commas between them, without the outer brackets.
    // The part before them is 55 bytes long, which matters to the case that expects a byte
    // position.
    return R"({"format": "corvella-groups", "version": 1, "groups": [)" + groups + "]}";
}

// The names run from “Group 0” to “Group 9999”, all different, and the whole is well under 1 MiB.
// Neither the check for equal names nor the size limit can be the reason for the refusal, which
// leaves the count.
QByteArray manyGroups() {
    QByteArrayList groups;
    for (int i = 0; i < 10'000; ++i)
        groups.append(R"({"name": "Group )" + QByteArray::number(i) + R"(", "apps": []})");
    return holding(groups.join(','));
}

// JSON allows spaces after the closing brace. The small backup is 85 bytes, so with the padding
// the file is 85 bytes over 16 MiB.
QByteArray tooLarge() {
    // Valid, and a backup in every other way: only its size is refused.
    return holding(R"({"name": "Play", "apps": []})") + QByteArray(16 * 1024 * 1024, ' ');
}

// Byte positions in the messages count from 1. In CutOff, 55 bytes of opening and 15 of group text
// make 70; with the closing two it is 72, and chopping 3 also takes the quote after Play. The 69
// bytes left end inside a string, so the error is at byte 70. Groups and apps are counted from 1
// as well.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedBackups,
    ::testing::Values(
        RefusedCase{"NotJson", [] { return QByteArray("Work, Games"); },
                    QStringLiteral("it isn't JSON (illegal value at byte 1)")},
        RefusedCase{"CutOff", [] { return holding(R"({"name": "Play")").chopped(3); },
                    QStringLiteral("it isn't JSON (unterminated string at byte 70)")},
        RefusedCase{
            "TheGroupsFileItself",
            [] { return QByteArray(R"([{"apps": [], "id": "0000000a", "name": "Play"}])"); },
            QStringLiteral("it isn't a backup of Corvella's groups")},
        RefusedCase{
            "ForeignFormat",
            [] { return QByteArray(R"({"format": "dock-folders", "version": 1, "groups": []})"); },
            QStringLiteral("it isn't a backup of Corvella's groups")},
        RefusedCase{"NoFormat", [] { return QByteArray(R"({"version": 1, "groups": []})"); },
                    QStringLiteral("it isn't a backup of Corvella's groups")},
        RefusedCase{"NewerVersion",
                    [] {
                        // The list of groups is empty, so this also shows that the version is
                        // looked at before an import can end with “Nothing to import”.
                        return QByteArray(
                            R"({"format": "corvella-groups", "version": 2, "groups": []})");
                    },
                    QStringLiteral("it was written by a newer Corvella (version 2)")},
        RefusedCase{"VersionAsText",
                    [] {
                        // The text "1" isn't taken for the number 1, and it gets a different
                        // message from a higher number.
                        return QByteArray(
                            R"({"format": "corvella-groups", "version": "1", "groups": []})");
                    },
                    QStringLiteral("its “version” isn't 1")},
        RefusedCase{
            "GroupsNotAList",
            [] {
                return QByteArray(
                    R"({"format": "corvella-groups", "version": 1, "groups": {"Play": []}})");
            },
            QStringLiteral("its “groups” isn't a list")},
        RefusedCase{"GroupNotAnObject", [] { return holding(R"("Play")"); },
                    QStringLiteral("group 1 has no name")},
        RefusedCase{"NameNotText", [] { return holding(R"({"name": 7, "apps": []})"); },
                    QStringLiteral("group 1 has no name")},
        RefusedCase{"AppsNotAList", [] { return holding(R"({"name": "Play", "apps": "/A.app"})"); },
                    QStringLiteral("group 1 “Play”: its “apps” isn't a list")},
        RefusedCase{"AppNotText",
                    [] { return holding(R"({"name": "Play", "apps": ["/A.app", 3]})"); },
                    QStringLiteral("group 1 “Play”: app 2 isn't an absolute path")},
        RefusedCase{
            "RelativeAppPath",
            [] {
                // The first group is fine. The message must name the second, and the first must
                // not have been created.
                return holding(
                    R"({"name": "Play", "apps": []}, {"name": "Fun", "apps": ["Apps/A.app"]})");
            },
            QStringLiteral("group 2 “Fun”: app 1 isn't an absolute path")},
        RefusedCase{"LineBreakInAppPath",
                    [] { return holding(R"({"name": "Play", "apps": ["/A\n.app"]})"); },
                    QStringLiteral("group 1 “Play”: app 1 isn't an absolute path")},
        RefusedCase{"EmptyName", [] { return holding(R"({"name": "  ", "apps": []})"); },
                    QStringLiteral("group 1 “  ”: Enter a name first")},
        RefusedCase{"DotName", [] { return holding(R"({"name": ".Play", "apps": []})"); },
                    QStringLiteral("group 1 “.Play”: A name can't start with a dot")},
        RefusedCase{"PlusButtonsName",
                    [] { return holding(R"({"name": "new GROUP", "apps": []})"); },
                    QStringLiteral("group 1 “new GROUP”: That name belongs to the + button")},
        RefusedCase{"LongName",
                    [] {
                        // The name is 41 characters long: four runs of ten digits and one more.
                        return holding(
                            R"({"name": "12345678901234567890123456789012345678901", "apps": []})");
                    },
                    QStringLiteral("group 1 “12345678901234567890123456789012345678901”: Keep the "
                                   "name under 40 characters")},
        RefusedCase{"LineBreakInName",
                    [] { return holding(R"({"name": "Play\nNow", "apps": []})"); },
                    QStringLiteral("group 1 “Play\nNow”: A name can't contain control characters "
                                   "or line breaks")},
        RefusedCase{
            "RefusedNameAfterGoodOnes",
            [] {
                // Play would be new and Work would gain an app, so an import that wrote groups as
                // it read them would leave traces before reaching the third. Every name has to be
                // checked before the first change.
                return holding(
                    R"({"name": "Play", "apps": []}, {"name": "Work", "apps": ["/B.app"]}, {"name": ".x", "apps": []})");
            },
            QStringLiteral("group 3 “.x”: A name can't start with a dot")},
        RefusedCase{
            "SameNameInOtherCase",
            [] { return holding(R"({"name": "Play", "apps": []}, {"name": "PLAY", "apps": []})"); },
            QStringLiteral("group 2 “PLAY” has the same name as group 1 “Play”")},
        RefusedCase{
            "SameNameOnceCleaned",
            [] {
                // The names are compared after cleaning: the leading space goes, the slash counts
                // as a hyphen and case is ignored. The message still quotes both as written in the
                // file, with the space.
                return holding(
                    R"({"name": "Audio/Video", "apps": []}, {"name": " audio-video", "apps": []})");
            },
            QStringLiteral("group 2 “ audio-video” has the same name as group 1 "
                           "“Audio/Video”")},
        RefusedCase{"TenThousandGroups", manyGroups,
                    QStringLiteral("it holds 10000 groups, more than the 1000 one import takes")},
        RefusedCase{"LargerThan16MiB", tooLarge, QStringLiteral("it is larger than 16 MiB")}),
    [](const auto& test) { return std::string(test.param.name); });

// Exporting with no groups file is not an error, unlike exporting a damaged one: it writes a
// backup with an empty list. Importing that succeeds with status 0, and neither run creates a
// groups file.
TEST_F(BackupTest, ABackupWithoutGroupsImportsNothingAndSaysSo) {
    corvella({QStringLiteral("--export"), backup()});
    const Result imported = corvella({QStringLiteral("--import"), backup()});
    EXPECT_EQ(imported.out,
              QStringLiteral("Nothing to import: %1 holds no groups\n").arg(backup()));
    EXPECT_EQ(imported.status, 0);
    EXPECT_FALSE(QFileInfo::exists(groupsFile()));
}

TEST_F(BackupTest, ImportOfNoFileOrAFolderIsRefused) {
    // A relative path is resolved against the Apps folder here too, and the message shows the full
    // path.
    const Result missing = corvella({QStringLiteral("--import"), QStringLiteral("gone.json")});
    EXPECT_EQ(missing.out, QStringLiteral("Couldn't import “%1”: there is no such file\n")
                               .arg(home.file(QStringLiteral("Apps/gone.json"))));
    EXPECT_EQ(missing.status, 1);
    // An app bundle is a folder, so A.app exists but can't be read as a backup, and the reason
    // differs from that for a missing file.
    const Result folder = corvella({QStringLiteral("--import"), QStringLiteral("A.app")});
    EXPECT_EQ(folder.out, QStringLiteral("Couldn't import “%1”: it isn't a file\n").arg(appA));
    EXPECT_EQ(folder.status, 1);
    EXPECT_FALSE(QFileInfo::exists(groupsFile()));
}

} // namespace

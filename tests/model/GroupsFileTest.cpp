/*
 * Checks the JSON form of the group list against exact bytes, and what loading and saving do when
 * the file is missing, malformed, too large or can't be written. Tests put bytes at
 * Paths::groupsFile(), read them through GroupsFile or by building a Store, then look in the
 * support folder for what was kept or left over. The path override is set through static calls and
 * so outlasts a Store; tests that set it clear it again, and ModelEnvironment resets it when the
 * fixture is built. The parameterised suites run one body over a table of inputs on the same
 * fixture.
 */
#include "model/GroupsFile.h"
#include "model/ModelEnvironment.h"
#include "model/Paths.h"
#include "store/Store.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with its own temporary
// home and cleared path overrides.
class GroupsFileTest : public ::testing::Test {
  protected:
    ModelEnvironment environment;
    // Bound to a member of environment, so it has to stay declared after it: members are
    // initialised in declaration order.
    const TempHome& home = environment.home;
};

TEST_F(GroupsFileTest, WritesTheExactFormat) {
    // The bytes fix more than the values: keys in alphabetical order, slashes written as \/, an
    // empty array with a blank line inside, and no newline at the end. The second name covers
    // escaping, where the quote, backslash and tab become escapes while é (c3 a9) and the emoji
    // (f0 9f 8e ac) stay raw UTF-8.
    const QByteArray expected = "[\n"
                                "  {\n"
                                "    \"apps\" : [\n"
                                "      \"\\/Applications\\/Safari.app\",\n"
                                "      \"\\/System\\/Applications\\/Mail.app\"\n"
                                "    ],\n"
                                "    \"id\" : \"3fa85f64\",\n"
                                "    \"name\" : \"Work\"\n"
                                "  },\n"
                                "  {\n"
                                "    \"apps\" : [\n"
                                "\n"
                                "    ],\n"
                                "    \"id\" : \"0badc0de\",\n"
                                "    \"name\" : \"Caf\xc3\xa9 \\\"\xf0\x9f\x8e\xac\\\" \\\\ \\t\"\n"
                                "  }\n"
                                "]";
    const QList<AppGroup> groups{
        {QStringLiteral("3fa85f64"),
         QStringLiteral("Work"),
         {QStringLiteral("/Applications/Safari.app"),
          QStringLiteral("/System/Applications/Mail.app")}},
        {QStringLiteral("0badc0de"), QStringLiteral("Café \"🎬\" \\ \t"), {}}};
    EXPECT_EQ(GroupsFile::encode(groups), expected);
    EXPECT_EQ(GroupsFile::decode(expected), groups);
    // An empty list also has the blank line between its brackets, which is why later tests compare
    // a saved empty file with "[\n\n]" and not "[]".
    EXPECT_EQ(GroupsFile::encode({}), QByteArray("[\n\n]"));
}

TEST_F(GroupsFileTest, AShortWriteFailsAndLeavesTheFileWhole) {
    const QList<AppGroup> before{{QStringLiteral("0000000a"), QStringLiteral("A"), {}}};
    ASSERT_EQ(GroupsFile::save(before, Paths::groupsFile()), std::nullopt);
    const QByteArray whole = readAll(Paths::groupsFile());
    const QList<AppGroup> after{
        {QStringLiteral("0000000a"), QStringLiteral("A"), {QStringLiteral("/Applications/B.app")}}};
    std::optional<QString> failure;
    {
        // The limit lives only inside this block, so it is gone before the checks read files. The
        // encoded list is far longer than 16 bytes, so the save can't be completed.
        const FileSizeLimit limit(16);
        failure = GroupsFile::save(after, Paths::groupsFile());
    }
    EXPECT_TRUE(failure);
    // The earlier list must still be there byte for byte; a save that wrote straight over the file
    // would have destroyed it before failing.
    EXPECT_EQ(readAll(Paths::groupsFile()), whole);
    EXPECT_EQ(QDir(QFileInfo(Paths::groupsFile()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("groups.json")})
        << "no temporary file is left";
}

// One input file and the group count a Store should show for it. GoogleTest picks up PrintTo and
// prints the short name on failure.
struct LoadCase {
    const char* name;
    QByteArray bytes;
    // Zero stands both for a valid empty list and for a file that was refused; this suite doesn't
    // tell the two apart.
    int groups;
    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class GroupsFileLoad : public GroupsFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(GroupsFileLoad, ReadsOrStartsEmpty) {
    // The bytes must be in place before the Store is built, since nothing later in the test asks
    // it to load.
    writeAll(Paths::groupsFile(), GetParam().bytes);
    const Store store;
    EXPECT_EQ(store.groups().size(), GetParam().groups);
    EXPECT_EQ(readAll(Paths::groupsFile()), GetParam().bytes) << "loading never touches the file";
}

// Decoding is all or nothing: OneGroupLacksApps holds one good record and one bad, and the result
// is 0 groups, not 1. An unknown member such as "color" is tolerated, while a missing member or a
// wrong type, even for one entry in "apps", voids the file.
INSTANTIATE_TEST_SUITE_P(
    Files, GroupsFileLoad,
    ::testing::Values(
        LoadCase{"EmptyArray", "[]", 0},
        LoadCase{
            "UnescapedSlashesAnyWhitespace",
            R"([{"name":"A","id":"0000000a","apps":["/Applications/A.app"]},{"id":"0000000b","apps":[],"name":"B"}])",
            2},
        LoadCase{"ExtraMember", R"([{"apps":[],"id":"0000000a","name":"A","color":"red"}])", 1},
        LoadCase{"OneGroupLacksApps", R"([{"apps":[],"id":"1","name":"A"},{"id":"2","name":"B"}])",
                 0},
        LoadCase{"NameOfWrongType", R"([{"apps":[],"id":"1","name":7}])", 0},
        LoadCase{"AppOfWrongType", R"([{"apps":["/A.app",1],"id":"1","name":"A"}])", 0},
        LoadCase{"TopLevelObject", R"({"apps":[],"id":"1","name":"A"})", 0},
        LoadCase{"NotJson", "[{\"apps\":", 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GroupsFileTest, MissingFileStartsEmptyAndFirstSaveWritesOneGroup) {
    Store store;
    EXPECT_TRUE(store.groups().isEmpty());
    // No save is called here: create has to write the file itself, and the next line reads it from
    // disk.
    store.create(QStringLiteral("Work"), {});
    const auto saved = GroupsFile::decode(readAll(Paths::groupsFile()));
    ASSERT_TRUE(saved);
    // A fatal check, because first() on an empty list is not allowed.
    ASSERT_EQ(saved->size(), 1);
    EXPECT_EQ(saved->first().name, QStringLiteral("Work"));
}

TEST_F(GroupsFileTest, ExtraMemberIsDroppedAtNextSaveAndNonAsciiSurvives) {
    writeAll(
        Paths::groupsFile(),
        R"([{"apps":["/A.app"],"id":"1a2b3c4d","name":"Vid\u00e9o \ud83c\udfac","color":"red"}])");
    Store store;
    store.save();
    const QByteArray bytes = readAll(Paths::groupsFile());
    EXPECT_FALSE(bytes.contains("color"));
    EXPECT_TRUE(bytes.contains("\"name\" : \"Vid\xc3\xa9o \xf0\x9f\x8e\xac\""));
    // A second Store reads what was just saved, so equality shows that nothing but the extra
    // member was lost.
    EXPECT_EQ(Store().groups(), store.groups());
}

TEST_F(GroupsFileTest, UndecodableFileIsSetAsideBeforeTheFirstSave) {
    // Cut off in the middle of a name, as a partly written file would be.
    const QByteArray damaged = "[{\"apps\": [\"/A.app\"], \"id\": \"1\", \"name\": \"Wo";
    writeAll(Paths::groupsFile(), damaged);
    Store store;
    EXPECT_TRUE(store.groups().isEmpty());
    // Saving the empty list would replace the user's damaged data, so the old bytes must first
    // move to a groups.json.unreadable-* name.
    store.save();
    const QStringList kept =
        QDir(Paths::supportFolder())
            .entryList({QStringLiteral("groups.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(Paths::supportFolder() + QLatin1Char('/') + kept.first()), damaged);
    EXPECT_EQ(readAll(Paths::groupsFile()), QByteArray("[\n\n]"));
    store.save();
    EXPECT_EQ(
        QDir(Paths::supportFolder()).entryList({QStringLiteral("groups.json.unreadable-*")}).size(),
        1)
        << "only the damaged file is set aside, not our own saves";
}

// A file of `count` groups, each the smallest the format allows.
QByteArray manyGroups(qsizetype count) {
    QByteArray bytes = "[";
    // A record with its leading comma is 32 bytes and the first has no comma, so with the two
    // brackets the total is 32 * count + 1. A million groups come to 32,000,001 bytes, built
    // without growing the buffer on the way.
    bytes.reserve(count * 32 + 2);
    for (qsizetype i = 0; i < count; ++i)
        bytes +=
            i == 0 ? R"({"apps":[],"id":"1","name":"A"})" : R"(,{"apps":[],"id":"1","name":"A"})";
    return bytes + "]";
}

struct CountCase {
    const char* name;
    qsizetype groups;
    // Equal to groups when the file is accepted, and 0 when it is refused as a whole.
    qsizetype loaded;
    friend void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }
};

class GroupsFileCount : public GroupsFileTest, public ::testing::WithParamInterface<CountCase> {};

// Past the bound the file loads as unreadable: the program starts empty and the first save sets
// the file aside byte for byte.
TEST_P(GroupsFileCount, LoadsUpToTheBoundAndSetsTheRestAside) {
    const QByteArray bytes = manyGroups(GetParam().groups);
    writeAll(Paths::groupsFile(), bytes);
    const GroupsFile::Loaded loaded = GroupsFile::load(Paths::groupsFile());
    EXPECT_EQ(loaded.groups.size(), GetParam().loaded);
    // A loaded count of 0 can stand for unreadable here because no case has an empty list. The
    // records share one id and one name, so loading must not reject duplicates.
    EXPECT_EQ(loaded.unreadable, GetParam().loaded == 0);
    if (!loaded.unreadable)
        return;
    // The true argument is passed by hand because no Store is involved to remember that the load
    // failed.
    EXPECT_EQ(GroupsFile::save({}, Paths::groupsFile(), true), std::nullopt);
    const QStringList kept =
        QDir(Paths::supportFolder())
            .entryList({QStringLiteral("groups.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(Paths::supportFolder() + QLatin1Char('/') + kept.first()), bytes);
}

// The first two cases sit on either side of the bound to catch an off-by-one.
INSTANTIATE_TEST_SUITE_P(
    Files, GroupsFileCount,
    ::testing::Values(CountCase{"AtTheBound", GroupsFile::maxGroups, GroupsFile::maxGroups},
                      CountCase{"OneOverTheBound", GroupsFile::maxGroups + 1, 0},
                      CountCase{"AMillion", 1'000'000, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GroupsFileTest, SupportOverrideCreatesTheFolderAndLeavesTheUsersFileAlone) {
    // Written before the override is set, so it lands in the normal place. "[]" differs from the
    // "[\n\n]" a save writes, so an accidental save there would show.
    writeAll(Paths::groupsFile(), "[]");
    const QString sandbox = home.file(QStringLiteral("sandbox/Support"));
    Paths::setSupportOverride(sandbox);
    Store store;
    store.save();
    // Has to come before the last check, or Paths::groupsFile() would still point into the
    // sandbox.
    Paths::setSupportOverride(std::nullopt);
    EXPECT_EQ(readAll(sandbox + QStringLiteral("/groups.json")), QByteArray("[\n\n]"));
    EXPECT_EQ(readAll(Paths::groupsFile()), QByteArray("[]"));
}

TEST_F(GroupsFileTest, SaveThatCannotWriteIsSilentAndKeepsTheList) {
    // A plain file where the support folder's parent should be: no folder can be made there.
    writeAll(home.file(QStringLiteral("blocked")), "not a folder");
    Paths::setSupportOverride(home.file(QStringLiteral("blocked/Support")));
    Store store;
    // create must not throw when the file can't be written; the group stays in memory.
    store.create(QStringLiteral("Work"), {});
    EXPECT_EQ(store.groups().size(), 1);
    EXPECT_EQ(readAll(home.file(QStringLiteral("blocked"))), QByteArray("not a folder"));
    Paths::setSupportOverride(std::nullopt);
}

TEST_F(GroupsFileTest, UnpairedSurrogateInAHandEditedNameSurvivesASaveExactly) {
    const QByteArray hand =
        "[\n  {\n    \"apps\" : [\n\n    ],\n    \"id\" : \"0000000a\",\n    \"name\" : "
        "\"A\\ud800B\"\n  "
        "},\n  {\n    \"apps\" : [\n\n    ],\n    \"id\" : \"0000000b\",\n    \"name\" : "
        "\"\xf0\x9f\x8e\xac \\udfff\"\n  }\n]";
    writeAll(Paths::groupsFile(), hand);
    Store store;
    store.save();
    EXPECT_EQ(readAll(Paths::groupsFile()), hand);
}

TEST_F(GroupsFileTest, AFifoInPlaceOfTheFileIsUnreadableAndNeverBlocks) {
    // mkfifo doesn't create parent folders, so the support folder has to exist first.
    QDir().mkpath(Paths::supportFolder());
    ASSERT_EQ(::mkfifo(QFile::encodeName(Paths::groupsFile()).constData(), 0600), 0);
    Store store; // would wait for a writer for ever if the FIFO were opened for reading
    EXPECT_TRUE(store.groups().isEmpty());
    store.create(QStringLiteral("Work"), {});
    EXPECT_EQ(Store().groups().size(), 1);
    // Qt lists a FIFO under QDir::System, not QDir::Files, so this also shows that the FIFO itself
    // was moved aside.
    EXPECT_EQ(QDir(Paths::supportFolder())
                  .entryList({QStringLiteral("groups.json.unreadable-*")}, QDir::System)
                  .size(),
              1);
}

} // namespace

// The backup reader takes any JSON of the backup's shape, as people and other tools write it, and
// gives back what the writer wrote.
#include "model/GroupsBackup.h"

#include "launcher/Printers.h"

#include <gtest/gtest.h>

namespace GroupsBackup {
// It has to sit in the namespace of Group, because GoogleTest finds PrintTo through
// argument-dependent lookup. A failed comparison then shows the name with its apps joined by
// commas instead of raw bytes.
void PrintTo(const Group& group, std::ostream* out) {
    *out << group.name.toStdString() << " [" << group.apps.join(u',').toStdString() << "]";
}
} // namespace GroupsBackup

namespace {

using GroupsBackup::Group;

// One JSON text and the groups that must come out of it. The name ends up in the test's name
// through the generator below, so it may hold only letters and digits and must be unique.
struct AcceptedCase {
    const char* name;
    QByteArray bytes;
    QList<Group> groups;
    friend void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }
};

class AcceptedBackups : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedBackups, ReadAsTheirGroups) {
    EXPECT_EQ(GroupsBackup::decode(GetParam().bytes), GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AcceptedBackups,
    ::testing::Values(
        AcceptedCase{"CompactOtherOrderEscaped",
                     R"({"groups":[{"apps":["\/Apps\/A.app"],"name":"W\u00f6rk"}],"version":1,)"
                     R"("format":"corvella-groups"})",
                     {{QStringLiteral("W\u00f6rk"), {QStringLiteral("/Apps/A.app")}}}},
        AcceptedCase{"ExtraMembersIgnored",
                     R"({"format": "corvella-groups", "version": 1, "written": "today",
                         "groups": [{"name": "Play", "apps": [], "colour": "red"}]})",
                     {{QStringLiteral("Play"), {}}}},
        AcceptedCase{"VersionWrittenAsADecimal",
                     R"({"format": "corvella-groups", "version": 1.0, "groups": []})",
                     {}},
        AcceptedCase{
            "OrderAndRepeatsKept",
            R"({"format": "corvella-groups", "version": 1, "groups": [
                         {"name": "B", "apps": ["/Z.app", "/A.app", "/Z.app"]},
                         {"name": "A", "apps": ["/desktop/editor.desktop"]}]})",
            {{QStringLiteral("B"),
              {QStringLiteral("/Z.app"), QStringLiteral("/A.app"), QStringLiteral("/Z.app")}},
             {QStringLiteral("A"), {QStringLiteral("/desktop/editor.desktop")}}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The ids 0000000a and 0000000b have no place in the expected result, since a Group is compared by
// name and apps. The first name needs escapes for its quotes and backslash, and its last character
// lies beyond U+FFFF, so it takes two UTF-16 units in a QString.
TEST(GroupsBackupRoundTrip, GivesBackEveryNameAndAppInOrder) {
    const QList<AppGroup> groups = {
        {QStringLiteral("0000000a"),
         QStringLiteral("Say \"hi\" \\ \u2605 \U0001F600"),
         {QStringLiteral("/Apps/B \"1\".app"), QStringLiteral("/Apps/A.app")}},
        {QStringLiteral("0000000b"), QStringLiteral("Empty"), {}}};
    EXPECT_EQ(GroupsBackup::decode(GroupsBackup::encode(groups)),
              QList<Group>({{groups[0].name, groups[0].apps}, {QStringLiteral("Empty"), {}}}));
    // No groups at all must still make a readable backup, one that gives an empty list.
    EXPECT_EQ(GroupsBackup::decode(GroupsBackup::encode({})), QList<Group>());
}

} // namespace

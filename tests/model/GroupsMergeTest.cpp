/*
 * Runs a three-way merge of group lists over a table of cases: base is the common starting point,
 * ours and theirs are two lists that came from it, and merged is the expected result. A change
 * made by one side survives, and ours wins where both changed the same record. A removal holds
 * only if the other side left the record as it was in base. The order follows theirs, with records
 * found only in ours after them.
 */
#include "model/GroupsMerge.h"

#include <gtest/gtest.h>

namespace {

// A record by its id and one app's letter, so a change shows as another letter.
AppGroup g(const char* id, const char* app) {
    // The name is derived from the id, so the app is the only thing that can differ between two
    // records with the same id. g("a", "1") gives id "a", name "A" and the app
    // /Applications/1.app.
    return AppGroup{QString::fromLatin1(id),
                    QString::fromLatin1(id).toUpper(),
                    {QStringLiteral("/Applications/%1.app").arg(QLatin1String(app))}};
}

struct MergeCase {
    const char* name;
    QList<AppGroup> base, ours, theirs, merged;
    friend void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }
};

class GroupsMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(GroupsMergeTest, KeepsBothSidesChanges) {
    const MergeCase& c = GetParam();
    // Lists compare element by element, so a wrong order fails as well as wrong content.
    EXPECT_EQ(GroupsMerge::merge(c.base, c.ours, c.theirs), c.merged);
}

// In WeRemovedTheyChangedItStays base has a1 and b1, ours drops a and has b2, and theirs has a3
// and b1; the result is a3, b2, because their edit outweighs our removal. In
// TheyRemovedWeChangedItStays our a2 survives but lands behind b, since theirs no longer gives it
// a place. OurNewGroupAfterTheirs keeps their w in front of a and puts our n at the end.
INSTANTIATE_TEST_SUITE_P(Cases, GroupsMergeTest,
                         ::testing::Values(MergeCase{"TheirNewGroupAndOurChange",
                                                     {g("a", "1")},
                                                     {g("a", "2")},
                                                     {g("a", "1"), g("w", "1")},
                                                     {g("a", "2"), g("w", "1")}},
                                           MergeCase{"OurNewGroupAfterTheirs",
                                                     {g("a", "1")},
                                                     {g("a", "1"), g("n", "1")},
                                                     {g("w", "1"), g("a", "1")},
                                                     {g("w", "1"), g("a", "1"), g("n", "1")}},
                                           MergeCase{"TheirChangeToARecordWeLeft",
                                                     {g("a", "1"), g("b", "1")},
                                                     {g("a", "2"), g("b", "1")},
                                                     {g("a", "1"), g("b", "3")},
                                                     {g("a", "2"), g("b", "3")}},
                                           MergeCase{"BothChangedOneRecordOursWins",
                                                     {g("a", "1")},
                                                     {g("a", "2")},
                                                     {g("a", "3")},
                                                     {g("a", "2")}},
                                           MergeCase{"WeRemovedTheyLeftIt",
                                                     {g("a", "1"), g("b", "1")},
                                                     {g("b", "2")},
                                                     {g("a", "1"), g("b", "1")},
                                                     {g("b", "2")}},
                                           MergeCase{"WeRemovedTheyChangedItStays",
                                                     {g("a", "1"), g("b", "1")},
                                                     {g("b", "2")},
                                                     {g("a", "3"), g("b", "1")},
                                                     {g("a", "3"), g("b", "2")}},
                                           MergeCase{"TheyRemovedWeLeftIt",
                                                     {g("a", "1"), g("b", "1")},
                                                     {g("a", "1"), g("b", "2")},
                                                     {g("b", "1")},
                                                     {g("b", "2")}},
                                           MergeCase{"TheyRemovedWeChangedItStays",
                                                     {g("a", "1"), g("b", "1")},
                                                     {g("a", "2"), g("b", "1")},
                                                     {g("b", "1")},
                                                     {g("b", "1"), g("a", "2")}}),
                         [](const auto& tested) { return std::string(tested.param.name); });

} // namespace

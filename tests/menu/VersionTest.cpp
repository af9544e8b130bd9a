/*
 * Pins down how UpdateCheck::isVersion() orders version strings and which version and addresses
 * AppInfo reports. A table of candidates is compared with a fixed 0.1.1, and separate tests cover
 * negative components and the AppInfo values.
 */
#include "menu/AppInfo.h"
#include "menu/UpdateCheck.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* name;
    QString candidate;
    bool newer; // than 0.1.1
    friend void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }
};

class NewerVersion : public ::testing::TestWithParam<VersionCase> {};

// The candidate goes first and the version it must beat second; swapping them would reverse the
// question.
TEST_P(NewerVersion, ComparedWithThisProgramsVersion) {
    EXPECT_EQ(UpdateCheck::isVersion(GetParam().candidate, QStringLiteral("0.1.1")),
              GetParam().newer);
}

// Components compare as numbers from the left, so 0.1.10 beats 0.1.1. One that is not wholly a
// number counts as 0: "0.1.1-beta" reads as 0.1.0 and loses, while "release-0.2" reads as 0.2 and
// wins. "0..2" also becomes 0.2. The two long numbers lie either side of the signed 64-bit limit.
INSTANTIATE_TEST_SUITE_P(
    Versions, NewerVersion,
    ::testing::Values(
        VersionCase{"PatchHigher", QStringLiteral("0.1.2"), true},
        VersionCase{"PatchComparedAsNumber", QStringLiteral("0.1.10"), true},
        VersionCase{"MinorHigher", QStringLiteral("0.2"), true},
        VersionCase{"MajorHigher", QStringLiteral("1"), true},
        VersionCase{"Same", QStringLiteral("0.1.1"), false},
        VersionCase{"SameWithTrailingZero", QStringLiteral("0.1.1.0"), false},
        VersionCase{"Shorter", QStringLiteral("0.1"), false},
        VersionCase{"SuffixCountsAsZero", QStringLiteral("0.1.1-beta"), false},
        VersionCase{"PrefixCountsAsZero", QStringLiteral("release-0.2"), true},
        VersionCase{"EmptyComponentDropped", QStringLiteral("0..2"), true},
        VersionCase{"Empty", QString(), false},
        VersionCase{"OverflowCountsAsZero", QStringLiteral("0.1.9223372036854775808"), false},
        VersionCase{"LargestComponent", QStringLiteral("0.1.9223372036854775807"), true},
        VersionCase{"PlusSign", QStringLiteral("0.1.+2"), true},
        VersionCase{"LoneSignCountsAsZero", QStringLiteral("0.1.+"), false},
        VersionCase{"SpaceCountsAsZero", QStringLiteral("0. 2"), false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NewerVersion, NegativeComponentsCompareSigned) {
    EXPECT_TRUE(UpdateCheck::isVersion(QStringLiteral("0.-1"), QStringLiteral("0.-2")));
    // The missing second component of "0" counts as 0, which is greater than -2.
    EXPECT_FALSE(UpdateCheck::isVersion(QStringLiteral("0.-2"), QStringLiteral("0")));
}

TEST(AppInfo, VersionAndAddresses) {
    // The table above and the feed cases for the same and older versions assume this number, so
    // they must change along with it.
    EXPECT_EQ(AppInfo::version(), QStringLiteral("0.1.1"));
    const QString site = QStringLiteral("https://" CORVELLA_WEBSITE_HOST);
    EXPECT_EQ(AppInfo::pageURL().toString(), site + QStringLiteral("/apps/corvella/"));
    EXPECT_EQ(AppInfo::updateURL().toString(), site + QStringLiteral("/updates/corvella.json"));
}

} // namespace

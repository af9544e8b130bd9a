#include "model/ModelEnvironment.h"
#include "model/Paths.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    QString typed;
    bool excludeExisting;
    QString message; // empty: accepted
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class NameRules : public ::testing::TestWithParam<NameCase> {
  protected:
    void SetUp() override {
        // The store reads its groups from the file, so a stored group comes from there.
        writeAll(Paths::groupsFile(),
                 "[{\"apps\":[],\"id\":\"aaaa1111\",\"name\":\"Video - Tools\"},"
                 "{\"apps\":[],\"id\":\"aaaa2222\",\"name\":\"Caf\u00e9\"},"
                 "{\"apps\":[],\"id\":\"aaaa3333\",\"name\":\"Stra\u00dfe\"}]");
    }
    ModelEnvironment environment;
};

TEST_P(NameRules, ValidateGivesTheFirstFailingRule) {
    const Store store;
    const auto excluding =
        GetParam().excludeExisting ? std::optional(QStringLiteral("aaaa1111")) : std::nullopt;
    EXPECT_EQ(store.validate(GetParam().typed, excluding).value_or(QString()), GetParam().message);
}

const QString kFamily =
    QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one perceived character
const QString kDecomposedE = QStringLiteral("e\u0301");
const QString kTooLongForAFile =
    QStringLiteral("That name is too long for a file name. Try fewer or simpler characters");
const QString kControl = QStringLiteral("A name can't contain control characters or line breaks");

INSTANTIATE_TEST_SUITE_P(
    Names, NameRules,
    ::testing::Values(
        NameCase{"Empty", QString(), false, QStringLiteral("Enter a name first")},
        NameCase{"SpacesOnly", QStringLiteral("   \t "), false,
                 QStringLiteral("Enter a name first")},
        NameCase{"UnicodeSpacesOnly", QStringLiteral("\u2003\u00A0\n"), false,
                 QStringLiteral("Enter a name first")},
        NameCase{"LeadingDot", QStringLiteral(".hidden"), false,
                 QStringLiteral("A name can't start with a dot")},
        NameCase{"DotAfterTrimming", QStringLiteral("  .x"), false,
                 QStringLiteral("A name can't start with a dot")},
        NameCase{"FortyOne", QString(41, QLatin1Char('a')), false,
                 QStringLiteral("Keep the name under 40 characters")},
        NameCase{"Forty", QString(40, QLatin1Char('a')), false, QString()},
        NameCase{"FortyWithTrailingSpaces", QString(40, QLatin1Char('a')) + QStringLiteral("   "),
                 false, QString()},
        NameCase{"FortyEmojiFamiliesTooLongForAFileName", kFamily.repeated(40), false,
                 kTooLongForAFile},
        NameCase{"FortyFlagsTooLongForAFileName",
                 QStringLiteral("\U0001F1EB\U0001F1F7").repeated(40), false, kTooLongForAFile},
        NameCase{"FortyDecomposedHangulTooLongForAFileName",
                 QStringLiteral("\u1112\u1161\u11AB").repeated(40), false, kTooLongForAFile},
        NameCase{"SixtyThreeFlagBytesFit", QStringLiteral("\U0001F1EB\U0001F1F7").repeated(31),
                 false, QString()},
        NameCase{"FortyOneEmojiFamilies", kFamily.repeated(41), false,
                 QStringLiteral("Keep the name under 40 characters")},
        NameCase{"FortyDecomposedAccents", kDecomposedE.repeated(40), false, QString()},
        NameCase{"NewGroupAnyCase", QStringLiteral("nEW gROUP"), false,
                 QStringLiteral("That name belongs to the + button")},
        NameCase{"DuplicateOtherCase", QStringLiteral("video - tools"), false,
                 QStringLiteral("You already have a group called video - tools")},
        NameCase{"DuplicateBeforeCleaning", QStringLiteral(" VIDEO / TOOLS "), false,
                 QStringLiteral("You already have a group called VIDEO - TOOLS")},
        NameCase{"DuplicateOfItself", QStringLiteral("video - tools"), true, QString()},
        NameCase{"SlashAndColonCleaned", QStringLiteral("a/b:c"), false, QString()},
        NameCase{"InnerLineFeed", QStringLiteral("Work\nPlay"), false, kControl},
        NameCase{"InnerCarriageReturn", QStringLiteral("Work\rPlay"), false, kControl},
        NameCase{"TerminalColourCode", QStringLiteral("\x1b[31mRed"), false, kControl},
        NameCase{"Bell", QStringLiteral("Ding\x07"), false, kControl},
        NameCase{"Nul", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), false,
                 kControl},
        NameCase{"NextLine", QStringLiteral("a\u0085b"), false, kControl},
        NameCase{"NonCharacterFFFF", QStringLiteral("a\uFFFFb"), false, kControl},
        NameCase{"NonCharacterFFFE", QStringLiteral("a\uFFFEb"), false, kControl},
        NameCase{"LoneSurrogate", QString(QStringLiteral("a")) + QChar(0xD800), false, kControl},
        NameCase{"TrailingLineBreakIsTrimmed", QStringLiteral("Work\n"), false, QString()},
        NameCase{"DuplicateDecomposed", QStringLiteral("Cafe\u0301"), false,
                 QStringLiteral("You already have a group called Cafe\u0301")},
        NameCase{"DuplicateFullCaseFolding", QStringLiteral("STRASSE"), false,
                 QStringLiteral("You already have a group called STRASSE")},
        NameCase{"PlusNameDecomposedCase", QStringLiteral("NEW GROUP"), false,
                 QStringLiteral("That name belongs to the + button")}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NameCleaning, TrimsAndReplacesOnlySlashAndColon) {
    EXPECT_EQ(Store::cleanName(QStringLiteral("  Video / Tools ")),
              QStringLiteral("Video - Tools"));
    EXPECT_EQ(Store::cleanName(QStringLiteral("\u2003a:b/c.d  e\n")), QStringLiteral("a-b-c.d  e"));
}

TEST(UniquePaths, StandardisesAndKeepsFirstSeenOrder) {
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(Store::unique({QStringLiteral("/Apps/B.app"), QStringLiteral("/Apps/./A.app"),
                             QStringLiteral("/Apps/B.app/"), QStringLiteral("/Apps/X/../A.app"),
                             QStringLiteral("Rel.app")}),
              QStringList({QStringLiteral("/Apps/B.app"), QStringLiteral("/Apps/A.app"),
                           QDir::cleanPath(cwd + QStringLiteral("/Rel.app"))}));
}

} // namespace

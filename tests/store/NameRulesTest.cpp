/*
 * Checks which group names the store accepts, how it cleans a typed name and how it reduces a list
 * of app paths. One parameterised test takes its rows from a table: the fixture writes a groups
 * file with three groups, a Store made in the test body reads them, and validate answers with a
 * message or with no value. The file has to be written before the Store is made, since the
 * duplicate rows depend on those groups. Two plain tests call the static functions cleanName and
 * unique, which need no stored groups.
 */
#include "model/ModelEnvironment.h"
#include "model/Paths.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// One row of the table: a typed name and the answer validate must give for it. Rows that break two
// rules at once fix the order of the checks: 41 emoji families are too long both in characters and
// in bytes, and the message about characters wins.
struct NameCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    QString typed;
    // True leaves the stored group aaaa1111, Video - Tools, out of the duplicate check, as a
    // rename of that group to its own name needs.
    bool excludeExisting;
    QString message; // empty: accepted
    // GoogleTest finds this through the argument's type and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class NameRules : public ::testing::TestWithParam<NameCase> {
  protected:
    // The stored names each serve one kind of duplicate: Video - Tools for letter case and
    // cleaning, the precomposed e acute for its decomposed spelling, and the sharp s for full case
    // folding, which turns it into ss so that STRASSE is a twin.
    void SetUp() override {
        // The store reads its groups from the file, so a stored group comes from there.
        writeAll(Paths::groupsFile(),
                 "[{\"apps\":[],\"id\":\"aaaa1111\",\"name\":\"Video - Tools\"},"
                 "{\"apps\":[],\"id\":\"aaaa2222\",\"name\":\"Caf\u00e9\"},"
                 "{\"apps\":[],\"id\":\"aaaa3333\",\"name\":\"Stra\u00dfe\"}]");
    }
    // Constructed with the fixture, so it is in place before SetUp writes the groups file.
    ModelEnvironment environment;
};

TEST_P(NameRules, ValidateGivesTheFirstFailingRule) {
    const Store store;
    // The id is the one SetUp gives to Video - Tools; the other two stored groups stay in the
    // check in both kinds of row.
    const auto excluding =
        GetParam().excludeExisting ? std::optional(QStringLiteral("aaaa1111")) : std::nullopt;
    // No value means the name is accepted. It is turned into an empty string here, so that one
    // comparison serves accepted and refused names.
    EXPECT_EQ(store.validate(GetParam().typed, excluding).value_or(QString()), GetParam().message);
}

// Five code points and 18 bytes in UTF-8 (4+3+4+3+4), yet it counts as one towards the limit of
// 40.
const QString kFamily =
    QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one perceived character
// Two code points and 3 bytes: 40 of them are 80 UTF-16 units but 40 perceived characters, so they
// are accepted.
const QString kDecomposedE = QStringLiteral("e\u0301");
const QString kTooLongForAFile =
    QStringLiteral("That name is too long for a file name. Try fewer or simpler characters");
const QString kControl = QStringLiteral("A name can't contain control characters or line breaks");
const QString kEmpty = QStringLiteral("Enter a name first");

// The limit of 40 counts perceived characters, the file name limit counts bytes. A flag is two
// code points of 4 bytes: 31 flags make 248 bytes and pass, 40 make 320 and fail. Forty decomposed
// Hangul syllables of 9 bytes make 360 and fail too, though 40 characters are allowed.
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
                 QStringLiteral("That name belongs to the + button")},
        // Characters that draw nothing: a name of them alone is no name.
        NameCase{"ZeroWidthSpaceOnly", QStringLiteral("\u200B"), false, kEmpty},
        NameCase{"DefaultIgnorablesOnly", QStringLiteral("\u200B\u200D\u00AD\uFEFF\u2060"), false,
                 kEmpty},
        NameCase{"IgnorablesBetweenSpaces", QStringLiteral(" \u200B \u2060\u3000\u200C "), false,
                 kEmpty},
        NameCase{"HangulFillerOnly", QStringLiteral("\u3164\u3164"), false, kEmpty},
        NameCase{"VariationSelectorsOnly", QStringLiteral("\uFE0F\U000E0100"), false, kEmpty},
        NameCase{"BidiMarkOnly", QStringLiteral("\u200F"), false, kEmpty},
        NameCase{"OneVisibleCharacterAmongIgnorables", QStringLiteral("\u200Bx\u200B"), false,
                 QString()},
        // Bidirectional controls let a name show as another.
        NameCase{"RightToLeftOverride", QStringLiteral("\u202Eppa.liaM"), false, kControl},
        NameCase{"LeftToRightOverride", QStringLiteral("Mail\u202D.app"), false, kControl},
        NameCase{"RightToLeftEmbedding", QStringLiteral("a\u202Bb"), false, kControl},
        NameCase{"LeftToRightEmbedding", QStringLiteral("a\u202Ab"), false, kControl},
        NameCase{"PopDirectionalFormatting", QStringLiteral("ab\u202C"), false, kControl},
        NameCase{"LeftToRightIsolate", QStringLiteral("a\u2066b"), false, kControl},
        NameCase{"RightToLeftIsolate", QStringLiteral("\u2067ppa.liaM\u2069"), false, kControl},
        NameCase{"FirstStrongIsolate", QStringLiteral("a\u2068b"), false, kControl},
        NameCase{"PopDirectionalIsolate", QStringLiteral("ab\u2069"), false, kControl},
        NameCase{"LeftToRightMark", QStringLiteral("Work\u200E"), false, kControl},
        NameCase{"RightToLeftMark", QStringLiteral("1\u200F.2"), false, kControl},
        NameCase{"ArabicLetterMark", QStringLiteral("a\u061Cb"), false, kControl},
        NameCase{"RightToLeftLettersNeedNoControl",
                 QStringLiteral("\u05E2\u05D1\u05D5\u05D3\u05D4 2"), false, QString()},
        // Duplicates are found without the characters that draw nothing.
        NameCase{"DuplicateWithZeroWidthSpace", QStringLiteral("Video - Tools\u200B"), false,
                 QStringLiteral("You already have a group called Video - Tools\u200B")},
        NameCase{"DuplicateWithSoftHyphenAndJoiner", QStringLiteral("Caf\u00AD\u200D\u00E9"), false,
                 QStringLiteral("You already have a group called Caf\u00AD\u200D\u00E9")},
        NameCase{"DuplicateWithWordJoinerAndFolding", QStringLiteral("STRA\u2060SSE\uFEFF"), false,
                 QStringLiteral("You already have a group called STRA\u2060SSE\uFEFF")},
        NameCase{"DuplicateOfItselfWithZeroWidthSpace", QStringLiteral("video\u200B - tools"), true,
                 QString()},
        NameCase{"PlusNameWithZeroWidthSpace", QStringLiteral("New\u200B Group"), false,
                 QStringLiteral("That name belongs to the + button")},
        NameCase{"NameWithAZeroWidthSpaceBesideNoTwin", QStringLiteral("Work\u200B"), false,
                 QString()}),
    [](const auto& test) { return std::string(test.param.name); });

// Cleaning trims the ends and turns each slash and colon into a hyphen; what else stands inside
// the name is kept.
TEST(NameCleaning, TrimsAndReplacesOnlySlashAndColon) {
    EXPECT_EQ(Store::cleanName(QStringLiteral("  Video / Tools ")),
              QStringLiteral("Video - Tools"));
    // The em space in front and the line feed at the end are trimmed, while the dot and the double
    // space inside stay.
    EXPECT_EQ(Store::cleanName(QStringLiteral("\u2003a:b/c.d  e\n")), QStringLiteral("a-b-c.d  e"));
}

TEST(UniquePaths, StandardisesAndKeepsFirstSeenOrder) {
    // Relative paths are resolved against the current folder, so the expected value has to be
    // built from it.
    const QString cwd = QDir::currentPath();
    // Five paths give three: the trailing slash makes the third a repeat of B.app, and X/.. makes
    // the fourth a repeat of A.app. B.app stays in front because it was seen first; nothing is
    // sorted.
    EXPECT_EQ(Store::unique({QStringLiteral("/Apps/B.app"), QStringLiteral("/Apps/./A.app"),
                             QStringLiteral("/Apps/B.app/"), QStringLiteral("/Apps/X/../A.app"),
                             QStringLiteral("Rel.app")}),
              QStringList({QStringLiteral("/Apps/B.app"), QStringLiteral("/Apps/A.app"),
                           QDir::cleanPath(cwd + QStringLiteral("/Rel.app"))}));
}

} // namespace

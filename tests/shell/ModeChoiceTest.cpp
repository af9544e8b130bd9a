/*
 * Checks how CommandLine picks one mode from an argument list and how it looks up the word after a
 * flag. A table row becomes a test that puts a program name before the row's words and compares
 * the chosen mode. Where two flags both have what they need, the expected one stands second, so
 * precedence and not position decides. Rows ending in a flag that lacks its value expect that flag
 * to be passed over.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Mode = CommandLine::Mode;

struct ModeCase {
    const char* name;
    QStringList args;
    Mode mode;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
    // messages.
    friend void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }
};

class ModeChoice : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeChoice, FirstMatchingRowWins) {
    EXPECT_EQ(CommandLine::chooseMode(QStringList{QStringLiteral("Corvella")} + GetParam().args),
              GetParam().mode);
}

QStringList words(const char* text) {
    // Splits at spaces without any quoting, so no argument in the table can hold a space itself.
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ModeChoice,
    ::testing::Values(
        ModeCase{"Nothing", {}, Mode::MenuBar},
        ModeCase{"CreateLastSelectsNothing", words("--create"), Mode::MenuBar},
        ModeCase{"CreateWithName", words("--create Work"), Mode::Create},
        ModeCase{"SelftestAnywhere", words("--create Work --selftest"), Mode::SelfTest},
        ModeCase{"IconWinsOverSelftest", words("--selftest --make-app-icon x.icns"),
                 Mode::MakeAppIcon},
        ModeCase{"IconWithoutPathFallsThrough", words("--selftest --make-app-icon"),
                 Mode::SelfTest},
        ModeCase{"RenameBeforeDelete", words("--delete A --rename B C"), Mode::Rename},
        ModeCase{"DeleteLastFallsToSnapshot", words("--snapshot out.png --delete"), Mode::Snapshot},
        ModeCase{"SnapshotWithMode", words("--mode dock --snapshot out.png"), Mode::Snapshot},
        ModeCase{"SnapshotLastSelectsNothing", words("--mode dock --snapshot"), Mode::MenuBar},
        ModeCase{"FlagsAreCaseSensitive", words("--CREATE Work"), Mode::MenuBar},
        ModeCase{"ExportWithPath", words("--export out.json"), Mode::Export},
        ModeCase{"ImportWithPath", words("--import in.json"), Mode::Import},
        ModeCase{"ExportBeforeImport", words("--import in.json --export out.json"), Mode::Export},
        ModeCase{"DeleteBeforeImport", words("--import in.json --delete Work"), Mode::Delete},
        ModeCase{"ImportLastSelectsNothing", words("--import"), Mode::MenuBar}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ArgLookup, StopsAtTheFirstOccurrence) {
    const QStringList args = words("Corvella --create --create Work");
    // The first "--create" is at index 1, so the answer is the word at index 2, although that is a
    // flag too; "Work" is never reached.
    EXPECT_EQ(CommandLine::arg(args, QStringLiteral("--create")), QStringLiteral("--create"));
    EXPECT_EQ(CommandLine::arg(words("Corvella --mode"), QStringLiteral("--mode")), std::nullopt);
    EXPECT_EQ(CommandLine::arg(words("Corvella a b"), QStringLiteral("--mode")), std::nullopt);
}

} // namespace

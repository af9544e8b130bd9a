/*
 * Checks that the program can turn its start at login on and off through a desktop entry in the
 * autostart folder. The fixture gives AppBundle the path of a main executable inside the temporary
 * home; LoginItem then writes, reads or deletes the entry for that path, and the tests look at the
 * file's bytes and at isEnabled(). That path is set through a static call and shared by whatever
 * runs next, so the fixture sets it anew for each test and clears it afterwards.
 */
#include "platform/LoginItem.h"

#include "platform/AppBundle.h"
#include "support/TempHome.h"

#include "launcher/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The program runs from a bundle in a temporary home, whose autostart folder is the one used.
class LoginItemTest : public ::testing::Test {
  protected:
    LoginItemTest() { runFrom(QStringLiteral("Apps/Corvella.app")); }
    // The path outlives the fixture, so it is emptied here lest a later test see one from this
    // test's home.
    ~LoginItemTest() override { AppBundle::setMainExecutable(QString()); }

    void runFrom(const QString& bundle) {
        AppBundle::setMainExecutable(
            home.file(bundle + QStringLiteral("/Contents/MacOS/Corvella")));
    }
    QByteArray executable() const { return AppBundle::mainExecutable().toUtf8(); }

    TempHome home;
    // Declared after home, whose file() initialises it: members are built in the order they are
    // declared.
    const QString entry = home.file(QStringLiteral(".config/autostart/com.qorm.corvella.desktop"));
};

TEST_F(LoginItemTest, RegisterWritesAnAutostartEntryForTheProgram) {
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_EQ(LoginItem::registerProgram(), std::nullopt);
    EXPECT_EQ(readAll(entry), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Corvella\n"
                              "Exec=" +
                                  executable() +
                                  "\n"
                                  "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(LoginItem::isEnabled());
}

TEST_F(LoginItemTest, PathWithSpacesAndQuotesIsQuoted) {
    runFrom(QStringLiteral("My Apps/Corvella \"1\".app"));
    EXPECT_EQ(LoginItem::registerProgram(), std::nullopt);
    // Two layers of escaping: inside the quoted argument a quote becomes \", and the backslash is
    // doubled again as part of a string value, so the file holds \\"1\\".
    EXPECT_EQ(readAll(entry), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Corvella\n"
                              "Exec=\"" +
                                  QFile::encodeName(home.path()) +
                                  "/My Apps/Corvella \\\\\"1\\\\\".app/Contents/MacOS/Corvella\"\n"
                                  "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(LoginItem::isEnabled());
}

struct EntryCase {
    const char* name;
    QByteArray text; // "EXEC" stands for the program's executable
    bool enabled;
    friend void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }
};

class LoginItemEntries : public LoginItemTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LoginItemEntries, EnabledOnlyWhenItStartsThisProgram) {
    // replace() changes its object, hence the copy, and is case-sensitive, so the key Exec= stays.
    // "/elsewhereEXEC" becomes a longer path that ends in the program's own, which a comparison of
    // endings alone would wrongly accept.
    writeAll(entry, QByteArray(GetParam().text).replace("EXEC", executable()));
    EXPECT_EQ(LoginItem::isEnabled(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LoginItemEntries,
    ::testing::Values(
        EntryCase{"Plain", "[Desktop Entry]\nType=Application\nExec=EXEC\n", true},
        EntryCase{"WithArguments", "[Desktop Entry]\nExec=EXEC --quiet\n", true},
        EntryCase{"Hidden", "[Desktop Entry]\nExec=EXEC\nHidden=true\n", false},
        EntryCase{"Disabled", "[Desktop Entry]\nExec=EXEC\nX-GNOME-Autostart-enabled=false\n",
                  false},
        EntryCase{"OtherProgram", "[Desktop Entry]\nExec=/usr/bin/true\n", false},
        EntryCase{"ProgramInOtherFolder", "[Desktop Entry]\nExec=/elsewhereEXEC\n", false},
        EntryCase{"NoExec", "[Desktop Entry]\nType=Application\n", false},
        EntryCase{"OtherGroup", "[Other]\nExec=EXEC\n", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LoginItemTest, UnregisterRemovesTheEntry) {
    ASSERT_EQ(LoginItem::registerProgram(), std::nullopt);
    EXPECT_EQ(LoginItem::unregisterProgram(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(LoginItem::isEnabled());
    // Already gone is fine too.
    EXPECT_EQ(LoginItem::unregisterProgram(), std::nullopt);
}

TEST_F(LoginItemTest, RegisterFailureGivesTheSystemsError) {
    // A regular file where the folder belongs makes creating the entry fail with ENOTDIR.
    writeAll(home.file(QStringLiteral(".config/autostart")), "not a folder\n");
    EXPECT_EQ(LoginItem::registerProgram(), QStringLiteral("Not a directory"));
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_EQ(readAll(home.file(QStringLiteral(".config/autostart"))), "not a folder\n");
}

TEST_F(LoginItemTest, UnregisterFailureGivesTheSystemsError) {
    // Makes the entry's own path a folder, which unlinking refuses with EISDIR on Linux.
    writeAll(entry + QStringLiteral("/inside"), "x\n");
    EXPECT_EQ(LoginItem::unregisterProgram(), QStringLiteral("Is a directory"));
    EXPECT_TRUE(QFileInfo::exists(entry + QStringLiteral("/inside")));
}

} // namespace

// Which dock the setting names, and what "auto" finds on this desktop.
#include "dock/DockChoice.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
  public:
    // The old value is read in the initialisers, before the body overwrites it. Only the name's
    // pointer is kept, so the name must outlive the object; a string literal does.
    ScopedVariable(const char* name, const QByteArray& value)
        : variable(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    // A variable that was set but empty comes back empty, and one that was unset is removed again;
    // the value alone could not tell them apart.
    ~ScopedVariable() {
        if (had)
            qputenv(variable, old);
        else
            qunsetenv(variable);
    }
    // A copy would restore the variable a second time, perhaps after a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* variable;
    QByteArray old;
    bool had;
};

// One desktop as the detection sees it: the three inputs it may look at and the dock it must find.
struct AutoCase {
    const char* name;
    QByteArray desktop;
    // Installed schemas for GNOME's settings: the system's, or a folder without them.
    bool gnomeSchema;
    bool plankFolder;
    Dock::Kind expected;
    // Lets gtest print the case's name instead of the struct's raw bytes.
    friend void PrintTo(const AutoCase& c, std::ostream* out) { *out << c.name; }
};

class AutomaticChoice : public ::testing::TestWithParam<AutoCase> {
  protected:
    // New for each case, so a Plank folder made by one case is not there in the next.
    TempHome home;
};

// The variables are locals, so they are put back when the body ends, before the fixture's home
// goes.
TEST_P(AutomaticChoice, FindsTheDock) {
    const AutoCase& c = GetParam();
    // No session bus: no running Plank can answer.
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS",
                             "unix:path=" + home.file(QStringLiteral("no-bus")).toUtf8());
    const ScopedVariable desktop("XDG_CURRENT_DESKTOP", c.desktop);
    // Made in every case, but GSETTINGS_SCHEMA_DIR names it only when gnomeSchema is false.
    QDir().mkpath(home.file(QStringLiteral("no-schemas")));
    const ScopedVariable schemas("GSETTINGS_SCHEMA_DIR",
                                 c.gnomeSchema ? QByteArray("/usr/share/glib-2.0/schemas")
                                               : home.file(QStringLiteral("no-schemas")).toUtf8());
    // The empty folder is enough for the Plank cases; no launcher is written into it.
    if (c.plankFolder)
        QDir().mkpath(home.file(QStringLiteral(".config/plank/dock1/launchers")));
    EXPECT_EQ(DockChoice::resolve(DockChoice::Setting::Automatic), c.expected);
}

// The cases fix an order: a Plank folder wins even on GNOME, then GNOME counts if its schema is
// there, and Corvella is left for the rest. The desktop is a colon-separated list compared by
// whole entries: "ubuntu:GNOME" holds GNOME, "GNOME-Classic" does not.
INSTANTIATE_TEST_SUITE_P(
    Desktops, AutomaticChoice,
    ::testing::Values(
        AutoCase{"Nothing", "", true, false, Dock::Kind::Corvella},
        AutoCase{"PlankFolder", "", true, true, Dock::Kind::Plank},
        AutoCase{"PlankFolderOnGnome", "GNOME", true, true, Dock::Kind::Plank},
        AutoCase{"Gnome", "GNOME", true, false, Dock::Kind::Gnome},
        AutoCase{"GnomeInAList", "ubuntu:GNOME", true, false, Dock::Kind::Gnome},
        AutoCase{"GnomeClassicIsNotGnome", "GNOME-Classic", true, false, Dock::Kind::Corvella},
        AutoCase{"GnomeWithoutItsSchema", "GNOME", false, false, Dock::Kind::Corvella},
        AutoCase{"OtherDesktop", "XFCE", true, false, Dock::Kind::Corvella}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DockSetting, ReadsStoresAndTitlesEveryChoice) {
    const TempHome home;
    EXPECT_EQ(DockChoice::stored(), DockChoice::Setting::Automatic);
    // An unknown word is read as Automatic, the same as no word at all.
    UserDefaults::setString(DockChoice::key, QStringLiteral("kde"));
    EXPECT_EQ(DockChoice::stored(), DockChoice::Setting::Automatic);

    // Automatic is not in the table, because its kind and title depend on the desktop; it is
    // checked after the loop.
    const struct {
        DockChoice::Setting setting;
        const char* word;
        Dock::Kind kind;
        const char* title;
    } choices[] = {
        {DockChoice::Setting::Corvella, "corvella", Dock::Kind::Corvella, "Corvella Dock"},
        {DockChoice::Setting::Plank, "plank", Dock::Kind::Plank, "Plank"},
        {DockChoice::Setting::Gnome, "gnome", Dock::Kind::Gnome, "GNOME Dash"},
    };
    for (const auto& choice : choices) {
        DockChoice::store(choice.setting);
        EXPECT_EQ(UserDefaults::string(DockChoice::key), QString::fromLatin1(choice.word));
        EXPECT_EQ(DockChoice::stored(), choice.setting);
        EXPECT_EQ(DockChoice::fromWord(QString::fromLatin1(choice.word)), choice.setting);
        // A named dock resolves to itself without detection, so this holds on whatever desktop the
        // tests run.
        EXPECT_EQ(DockChoice::resolve(choice.setting), choice.kind);
        EXPECT_EQ(DockChoice::make(choice.kind)->kind(), choice.kind);
        EXPECT_EQ(DockChoice::title(choice.setting), QString::fromLatin1(choice.title));
    }
    // Words are matched with their case: "plank" is known, "Plank" is not.
    EXPECT_EQ(DockChoice::fromWord(QStringLiteral("Plank")), std::nullopt);
    EXPECT_EQ(DockChoice::word(DockChoice::Setting::Automatic), QStringLiteral("auto"));
    // The expected title is built from resolve(), since the dock found depends on the machine.
    EXPECT_EQ(DockChoice::title(DockChoice::Setting::Automatic),
              QStringLiteral("Automatic (") +
                  DockChoice::title(DockChoice::resolve(DockChoice::Setting::Automatic)) +
                  QStringLiteral(")"));
}

} // namespace

// The desktop's colour scheme read from a stand-in desktop portal on a private session bus, and
// Qt's palette when the portal has nothing to say.
#include "platform/Appearance.h"

#include "support/PortalBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Scheme = Appearance::Scheme;
using Preference = Appearance::Preference;

// Runs the event loop of the test's own thread between checks, since the signals and palette
// changes waited for here are handled there. The last check is made after the loop, so a condition
// that comes true just as the ten seconds end still counts.
bool waitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer limit(10000);
    // The condition is asked before events are handled, so one that already holds returns at once
    // and leaves the queue untouched.
    while (!condition() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// Qt's palette with a dark or a light window, for the fallback.
void useWindowColour(const QColor& window) {
    // Works on a copy of the current palette, so the other colours stay. The palette belongs to
    // the whole application and outlives the test, which is why a test that depends on the window
    // colour sets it first.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    QGuiApplication::setPalette(palette);
}

struct StartCase {
    const char* name;
    // No portal when absent.
    std::optional<uint> portal;
    bool readOnly;
    QColor window;
    // Preference::None and an absent value differ: the portal's 0 gives None, while 7 or no portal
    // at all gives nullopt. In both the window colour decides the scheme.
    std::optional<Preference> preference;
    Scheme scheme;
};

void PrintTo(const StartCase& tested, std::ostream* out) {
    *out << tested.name;
}

class AppearanceAtStart : public testing::TestWithParam<StartCase> {};

TEST_P(AppearanceAtStart, ReadsThePortalElseTheWindowColour) {
    const StartCase& tested = GetParam();
    PortalBus& bus = PortalBus::shared();
    if (tested.portal) {
        ASSERT_TRUE(bus.startPortal(*tested.portal, tested.readOnly));
    }
    // Set before the object is made, because the expectations follow without any events being
    // handled in between.
    useWindowColour(tested.window);
    const Appearance appearance;
    EXPECT_EQ(appearance.preference(), tested.preference);
    EXPECT_EQ(appearance.scheme(), tested.scheme);
    // The bus is shared by the tests, so a portal left running would answer in the next case too,
    // for example in NoPortalLightWindow.
    bus.stopPortal();
}

// The cases with a portal preference use the opposite window: dark (1) comes with the light window
// and light (2) with the dark one. A scheme taken from the wrong source therefore shows.
const QColor kLightWindow(239, 239, 239);
const QColor kDarkWindow(40, 40, 40);

// NoPreferenceDarkWindow, for example, starts a portal that answers 0. The preference is then
// None, which names no scheme, so the window (40, 40, 40) makes it Dark.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppearanceAtStart,
    testing::Values(
        StartCase{"PortalPrefersDark", 1u, false, kLightWindow, Preference::Dark, Scheme::Dark},
        StartCase{"PortalPrefersLight", 2u, false, kDarkWindow, Preference::Light, Scheme::Light},
        StartCase{"NoPreferenceLightWindow", 0u, false, kLightWindow, Preference::None,
                  Scheme::Light},
        StartCase{"NoPreferenceDarkWindow", 0u, false, kDarkWindow, Preference::None, Scheme::Dark},
        // An older portal without ReadOne answers Read with one variant more.
        StartCase{"OlderPortalPrefersDark", 1u, true, kLightWindow, Preference::Dark, Scheme::Dark},
        // A value the setting does not define counts as none.
        StartCase{"UnknownValue", 7u, false, kLightWindow, std::nullopt, Scheme::Light},
        StartCase{"NoPortalLightWindow", std::nullopt, false, kLightWindow, std::nullopt,
                  Scheme::Light},
        StartCase{"NoPortalDarkWindow", std::nullopt, false, kDarkWindow, std::nullopt,
                  Scheme::Dark}),
    [](const auto& row) { return std::string(row.param.name); });

// Each step below is chosen to turn the scheme round, so the number of signals tells which step
// has been handled.
TEST(Appearance, FollowsThePortalLive) {
    PortalBus& bus = PortalBus::shared();
    useWindowColour(kLightWindow);
    ASSERT_TRUE(bus.startPortal(2));
    Appearance appearance;
    // Created after the object, so the first reading of the portal is not among the counted
    // changes.
    QSignalSpy changes(&appearance, &Appearance::changed);
    ASSERT_EQ(appearance.scheme(), Scheme::Light);

    bus.setScheme(1);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 1; }));
    // The signal carries the new scheme as its first argument.
    EXPECT_EQ(changes.at(0).at(0).value<Scheme>(), Scheme::Dark);
    EXPECT_EQ(appearance.preference(), Preference::Dark);

    // No preference: the light window decides.
    bus.setScheme(0);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes.at(1).at(0).value<Scheme>(), Scheme::Light);

    // A portal that starts later is read when it appears, one that quits is forgotten.
    bus.stopPortal();
    // The stop just before leaves the scheme Light, as the window had already decided it, so it
    // adds no change. The third one can only come from this portal's 1.
    ASSERT_TRUE(bus.startPortal(1));
    ASSERT_TRUE(waitFor([&] { return changes.size() == 3; }));
    EXPECT_EQ(appearance.scheme(), Scheme::Dark);
    bus.stopPortal();
    // Without the portal the preference is gone and the light window decides again: Dark to Light,
    // the fourth change.
    ASSERT_TRUE(waitFor([&] { return changes.size() == 4; }));
    EXPECT_EQ(appearance.preference(), std::nullopt);
    EXPECT_EQ(appearance.scheme(), Scheme::Light);
}

// The shared bus is set up but no portal is started on it, so the palette is the only source and
// its change alone has to raise the signal.
TEST(Appearance, FollowsQtsPaletteWithoutAPreference) {
    PortalBus::shared();
    useWindowColour(kLightWindow);
    Appearance appearance;
    QSignalSpy changes(&appearance, &Appearance::changed);
    useWindowColour(kDarkWindow);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 1; }));
    EXPECT_EQ(appearance.scheme(), Scheme::Dark);
}

TEST(Appearance, AnOverrideWinsUntilItIsLifted) {
    PortalBus& bus = PortalBus::shared();
    ASSERT_TRUE(bus.startPortal(1));
    Appearance appearance;
    QSignalSpy changes(&appearance, &Appearance::changed);
    appearance.setOverride(Scheme::Light);
    EXPECT_EQ(appearance.scheme(), Scheme::Light);
    // The same value the portal started with. The override has to hold whether or not this has
    // been delivered yet.
    bus.setScheme(1);
    EXPECT_EQ(appearance.scheme(), Scheme::Light);
    appearance.setOverride(std::nullopt);
    EXPECT_EQ(appearance.scheme(), Scheme::Dark);
    // Dark to Light by the override and Light to Dark by lifting it. No events are awaited, so
    // both signals must come from within setOverride.
    EXPECT_EQ(changes.size(), 2);
    bus.stopPortal();
}

struct WordCase {
    const char* name;
    QString word;
    std::optional<Scheme> scheme;
};

void PrintTo(const WordCase& tested, std::ostream* out) {
    *out << tested.name;
}

class AppearanceWords : public testing::TestWithParam<WordCase> {};

// The match is exact and case-sensitive: "dark" gives Dark, while "Dark", the empty word and
// "auto" give no scheme.
TEST_P(AppearanceWords, NameTheTwoSchemesOnly) {
    EXPECT_EQ(Appearance::fromWord(GetParam().word), GetParam().scheme);
}

INSTANTIATE_TEST_SUITE_P(Words, AppearanceWords,
                         testing::Values(WordCase{"Light", QStringLiteral("light"), Scheme::Light},
                                         WordCase{"Dark", QStringLiteral("dark"), Scheme::Dark},
                                         WordCase{"Capital", QStringLiteral("Dark"), std::nullopt},
                                         WordCase{"Empty", QString(), std::nullopt},
                                         WordCase{"Other", QStringLiteral("auto"), std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace

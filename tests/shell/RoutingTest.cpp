// Launcher URLs routed by the delegate to the real panel controller and store, on the offscreen
// platform, in one temporary HOME for the whole program (the store and the panel are the
// program's single shared objects).
#include "panel/PanelController.h"
#include "panel/PanelPlacement.h"
#include "platform/AppBundle.h"
#include "platform/AppFixtures.h"
#include "platform/Screens.h"
#include "shell/AppDelegate.h"
#include "shell/LauncherUrl.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Made on first use and never deleted, so it outlives the shared store and panel, and no static
// destructor takes the folder away while they still exist.
TempHome& home() {
    static TempHome* shared = new TempHome;
    return *shared;
}

// Only builds the path and does not check that the bundle exists: app("B") is Apps/B.app below the
// shared home.
QString app(const char* name) {
    return home().file(QStringLiteral("Apps/") + QString::fromLatin1(name) +
                       QStringLiteral(".app"));
}

// The lambda runs once, on the first call, and lays out all files the URL rows refer to before it
// creates the group. The returned value is the group as it was created; later changes are seen
// only by asking the store with its id.
const AppGroup& workGroup() {
    static const AppGroup group = [] {
        // Called for its effect: the temporary home has to be in place before anything touches the
        // bundle code or the store.
        home();
        // This process is the test binary, so the built program is named as the main executable
        // before the store creates its first group.
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"));
        makeAppBundle(home().file(QStringLiteral("Apps")), QStringLiteral("A"));
        makeAppBundle(home().file(QStringLiteral("Apps")), QStringLiteral("B"));
        writeAll(home().file(QStringLiteral("Apps/notes.txt")), "text");
        // The link's name has no .app ending, so a row that expects B.app from it can pass only if
        // the link is resolved.
        QFile::link(app("B"), home().file(QStringLiteral("Apps/Alias of B")));
        const QByteArray entry = "Type=Application\nName=Editor\nExec=/bin/true\n";
        writeEntry(home().file(QStringLiteral("Apps/Editor.desktop")), entry);
        // The same entry as Editor.desktop plus one key, so a different outcome for the two can
        // only come from Hidden.
        writeEntry(home().file(QStringLiteral("Apps/hidden.desktop")), entry + "Hidden=true\n");
        writeEntry(home().file(QStringLiteral("Apps/site.desktop")),
                   "Type=Link\nName=Site\nURL=https://example.org\n");
        // An entry that really exists under this desktop file id. When a URL names just the id and
        // nothing is added, the reason is the missing absolute path and not a missing entry.
        writeEntry(home().file(QStringLiteral(".system-share/applications/debian-xterm.desktop")),
                   entry);
        QFile::link(home().file(QStringLiteral("Apps/Editor.desktop")),
                    home().file(QStringLiteral("Apps/Alias of Editor")));
        // A alone is the starting content of Work, and SetUp brings the group back to it before
        // each row.
        return Store::shared().create(QStringLiteral("Work"), {app("A")});
    }();
    return group;
}

// One delivery of URLs and the state expected after the last of them. The mode, anchor and prefill
// are compared only when shown is true, so in rows for refused URLs their values have no effect;
// apps is checked for every row.
struct RouteCase {
    const char* name;
    QStringList urls;
    bool shown;
    PanelState::Mode mode;
    std::optional<Point> anchor; // nothing: the pointer
    QStringList prefill;
    QStringList apps; // of Work afterwards
    friend void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }
};

// Store and panel are shared by all tests of the program, so SetUp undoes what earlier ones left
// behind instead of building new objects.
class Routing : public ::testing::TestWithParam<RouteCase> {
  protected:
    void SetUp() override {
        work = workGroup();
        // Whatever an earlier case added goes, even one that went wrong.
        const QStringList apps = Store::shared().group(work.id)->apps;
        // Walks a list taken before the loop, because each remove changes the group in the store.
        for (const QString& path : apps) {
            if (path != app("A"))
                Store::shared().remove(path, work.id);
        }
        PanelController& panel = PanelController::shared();
        // Hides the panel without recording an outside close, so a row that expects nothing shown
        // starts from a hidden panel.
        panel.close(false);
        // The answer is ignored. Asking uses up a recorded close, which could otherwise make this
        // row's first show look like the click that closed the panel.
        panel.justClosed(QString());
        // Rows that expect a group start from another mode, so they cannot pass on what an earlier
        // row left in the shared state.
        panel.state().setMode(PanelState::Mode::newGroup());
    }
    // Takes its text by value because replace changes it in place. "$APPS/B.app" becomes the full
    // path of B.app in the shared home, and "$G" becomes the id of Work.
    QString expand(QString text) const {
        return text.replace(QStringLiteral("$G"), work.id)
            .replace(QStringLiteral("$APPS"), home().file(QStringLiteral("Apps")));
    }
    AppGroup work;
};

TEST_P(Routing, ShowsWhatTheUrlAsksFor) {
    const RouteCase& c = GetParam();
    QStringList urls;
    for (const QString& url : c.urls)
        urls.append(expand(url));
    AppDelegate delegate;
    // All URLs of a row go in as one delivery, so the checks below see the state after the last
    // one.
    delegate.open(urls);
    PanelController& panel = PanelController::shared();
    EXPECT_EQ(panel.isShown(), c.shown);
    if (c.shown) {
        // A copy, since the row is const and the id in its mode may still be the "$G" placeholder.
        PanelState::Mode mode = c.mode;
        mode.id = expand(mode.id);
        EXPECT_TRUE(panel.state().mode() == mode) << panel.state().mode().closeKey().toStdString();
        // The pointer is read after the URL was handled, so this relies on it not moving in
        // between, as on the offscreen platform where nothing drives it.
        const Point anchor = c.anchor.value_or(Screens::pointer());
        EXPECT_EQ(panel.anchor().x, anchor.x);
        EXPECT_EQ(panel.anchor().y, anchor.y);
        QStringList prefill;
        for (const QString& path : c.prefill)
            prefill.append(expand(path));
        EXPECT_EQ(panel.state().prefill(), prefill);
    }
    // Checked for refused URLs too: they must leave the group as it was. The comparison includes
    // the order, so added apps have to come after A.
    QStringList apps;
    for (const QString& path : c.apps)
        apps.append(expand(path));
    EXPECT_EQ(Store::shared().group(work.id)->apps, apps);
}

// These hold placeholders, because neither the home's path nor the group's id is known when the
// constants are initialized; expand fills them in when the row runs.
const QString kA = QStringLiteral("$APPS/A.app");
const QString kB = QStringLiteral("$APPS/B.app");
const QString kEditor = QStringLiteral("$APPS/Editor.desktop");
const auto kGroup = PanelState::Mode::group(QStringLiteral("$G"));
const auto kNew = PanelState::Mode::newGroup();

// A point is taken whole or not at all: "x=64px&y=3" has a good y, yet both coordinates come from
// the pointer. "group=" is present but empty and shows the missing group, while "group" without
// "=" is absent and shows nothing. In the repeated-name row the first x and group count, giving 1,
// 2 and Work. "A.app/" comes out as A.app, and a link and its target given together add one app.
INSTANTIATE_TEST_SUITE_P(
    Urls, Routing,
    ::testing::Values(
        RouteCase{"ShowAtThePoint",
                  {QStringLiteral("corvella://show?x=640&y=0&group=$G")},
                  true,
                  kGroup,
                  Point{640, 0},
                  {},
                  {kA}},
        RouteCase{"ShowWithoutYUsesThePointer",
                  {QStringLiteral("corvella://show?x=640&group=$G")},
                  true,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"ShowWithANonNumericX",
                  {QStringLiteral("corvella://show?x=64px&y=3&group=$G")},
                  true,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"NegativeAndFractionalPoint",
                  {QStringLiteral("corvella://show?y=-3.5&x=812&group=$G")},
                  true,
                  kGroup,
                  Point{812, -3.5},
                  {},
                  {kA}},
        RouteCase{"OnlyTheFirstItemOfANameCounts",
                  {QStringLiteral("corvella://show?group=$G&group=ffffffff&x=1&y=2&x=9")},
                  true,
                  kGroup,
                  Point{1, 2},
                  {},
                  {kA}},
        RouteCase{"SchemeInCapitals",
                  {QStringLiteral("CORVELLA://show?group=$G")},
                  false,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"OtherScheme",
                  {QStringLiteral("https://show?group=$G")},
                  false,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"HostInCapitals",
                  {QStringLiteral("corvella://Show?group=$G")},
                  false,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"UnknownHost",
                  {QStringLiteral("corvella://open?group=$G")},
                  false,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"ShowWithoutGroup",
                  {QStringLiteral("corvella://show?x=1&y=2")},
                  false,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"GroupWithoutEqualsIsAbsent",
                  {QStringLiteral("corvella://show?group&x=1&y=2")},
                  false,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"EmptyGroupShowsTheMissingGroup",
                  {QStringLiteral("corvella://show?group=")},
                  true,
                  PanelState::Mode::group(QString()),
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"NewWithoutQuery",
                  {QStringLiteral("corvella://new")},
                  true,
                  kNew,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"NewKeepsAppsInOrderAndDropsOthers",
                  {QStringLiteral("corvella://new?x=5&y=6&path=$APPS/B.app&path=$APPS/notes.txt&"
                                  "path=$APPS/A.app/")},
                  true,
                  kNew,
                  Point{5, 6},
                  {kB, kA},
                  {kA}},
        RouteCase{"AddResolvesAliasesAndShowsTheGroup",
                  {QStringLiteral("corvella://add?x=5&y=6&group=$G&path=$APPS/Alias%20of%20B&"
                                  "path=$APPS/notes.txt")},
                  true,
                  kGroup,
                  Point{5, 6},
                  {},
                  {kA, kB}},
        RouteCase{"AddForAnUnknownGroupShowsTheMissingGroup",
                  {QStringLiteral("corvella://add?group=ffffffff&path=$APPS/B.app")},
                  true,
                  PanelState::Mode::group(QStringLiteral("ffffffff")),
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"NanXUsesThePointer",
                  {QStringLiteral("corvella://show?x=nan&y=0&group=$G")},
                  true,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"InfiniteYUsesThePointer",
                  {QStringLiteral("corvella://show?x=5&y=-inf&group=$G")},
                  true,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"OverflowingXUsesThePointer",
                  {QStringLiteral("corvella://new?x=1e400&y=6")},
                  true,
                  kNew,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"HugeFinitePointIsKept",
                  {QStringLiteral("corvella://show?x=1e308&y=-1e308&group=$G")},
                  true,
                  kGroup,
                  Point{1e308, -1e308},
                  {},
                  {kA}},
        RouteCase{"RelativePathsAreDropped",
                  {QStringLiteral("corvella://new?path=relative/A.app&path=$APPS/B.app&"
                                  "path=~/A.app&path=A.app&path=./A.app&path=../Apps/A.app")},
                  true,
                  kNew,
                  std::nullopt,
                  {kB},
                  {kA}},
        RouteCase{"QtResourcePathIsNoPath",
                  {QStringLiteral("corvella://new?path=:/A.app&path=$APPS/A.app")},
                  true,
                  kNew,
                  std::nullopt,
                  {kA},
                  {kA}},
        RouteCase{"PathsWithControlCharactersAreDropped",
                  {QStringLiteral("corvella://new?path=$APPS/Line%0ABreak.app&"
                                  "path=$APPS/Tab%09.app&path=$APPS/Nul%00.app&"
                                  "path=$APPS/Delete%7F.app&path=$APPS/NextLine%C2%85.app&"
                                  "path=$APPS/Csi%C2%9B31m.app&path=$APPS/B.app")},
                  true,
                  kNew,
                  std::nullopt,
                  {kB},
                  {kA}},
        RouteCase{"AddTakesOnlyAbsolutePathsWithoutControls",
                  {QStringLiteral("corvella://add?group=$G&path=B.app&path=$APPS/B.app%0A&"
                                  "path=$APPS/Alias%20of%20B%0D")},
                  true,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"NewTakesApplicationEntriesOnly",
                  {QStringLiteral("corvella://new?path=$APPS/Editor.desktop&"
                                  "path=$APPS/site.desktop&path=$APPS/hidden.desktop&"
                                  "path=$APPS/gone.desktop&path=$APPS/B.app")},
                  true,
                  kNew,
                  std::nullopt,
                  {kEditor, kB},
                  {kA}},
        RouteCase{"AddResolvesLinksToEntriesAndFoldsRepeats",
                  {QStringLiteral("corvella://add?group=$G&path=$APPS/Alias%20of%20Editor&"
                                  "path=$APPS/Editor.desktop")},
                  true,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA, kEditor}},
        RouteCase{"DesktopFileIdsAreNoUrlPaths",
                  {QStringLiteral("corvella://add?group=$G&path=debian-xterm.desktop&"
                                  "path=Editor.desktop")},
                  true,
                  kGroup,
                  std::nullopt,
                  {},
                  {kA}},
        RouteCase{"ShowThenAddInOneDelivery",
                  {QStringLiteral("corvella://new"),
                   QStringLiteral("corvella://add?group=$G&x=7&y=8&path=$APPS/B.app")},
                  true,
                  kGroup,
                  Point{7, 8},
                  {},
                  {kA, kB}}),
    [](const auto& test) { return std::string(test.param.name); });

// The placement clamps any finite anchor into the screen, so only values that are not finite
// need refusing: no huge one overflows into the panel's frame.
TEST(Placement, AnyPointAUrlCarriesPutsThePanelOnTheScreen) {
    // The visible part spans y from 70 to 875, leaving 70 free at the low end of the screen and 25
    // at the high end.
    const Rect screen{0, 0, 1440, 900};
    const Rect visible{0, 70, 1440, 805};
    // The huge values lie close to the largest double, about 1.8e308, so adding two of the same
    // sign could overflow to infinity. Both sign combinations are tried, and an ordinary point
    // serves as the comparison.
    for (const char* query : {"x=1e308&y=-1e308", "x=-1.7e308&y=1.7e308", "x=640&y=0"}) {
        for (const char* orientation : {"bottom", "left", "right"}) {
            const auto point =
                LauncherUrl::parse(QStringLiteral("corvella://show?") + QLatin1String(query))
                    ->point();
            ASSERT_TRUE(point) << query;
            PanelPlacement::DockGeometry dock;
            dock.orientation = QLatin1String(orientation);
            const Rect frame =
                PanelPlacement::frame(Size{300, 200}, *point, {{screen, visible}}, 0, dock);
            // The low y bound is the screen's, not the visible part's, so the panel may reach into
            // the lower 70 but not into the upper 25. A NaN in the frame fails as well, because
            // every comparison with it is false.
            EXPECT_TRUE(frame.minX() >= visible.minX() && frame.maxX() <= visible.maxX() &&
                        frame.minY() >= screen.minY() && frame.maxY() <= visible.maxY())
                << query << " " << orientation << ": " << frame.x << "," << frame.y;
        }
    }
}

// Each step depends on the state left by the one before, so the order matters. The steps up to the
// first refused show also have to run within the toggle window.
TEST(Toggle, AShowRightAfterAnOutsideCloseOfThatGroupIsTheSameClick) {
    const AppGroup work = workGroup();
    PanelController& panel = PanelController::shared();
    AppDelegate delegate;
    const QString show = QStringLiteral("corvella://show?x=10&y=10&group=") + work.id;
    delegate.open({show});
    ASSERT_TRUE(panel.isShown());
    // True marks a close by a click outside, which is recorded together with what the panel was
    // showing; false hides it without a record.
    panel.close(true);
    delegate.open({show});
    EXPECT_FALSE(panel.isShown()) << "the click that closed the panel does not reopen it";
    delegate.open({show});
    EXPECT_TRUE(panel.isShown()) << "the recorded close is forgotten after one question";

    panel.close(true);
    // Waits 50 ms beyond the window, so that time alone has to make the record lapse; no question
    // has used it up here.
    QThread::msleep(PanelController::toggleWindowMs + 50);
    delegate.open({show});
    EXPECT_TRUE(panel.isShown()) << "after the toggle window a click opens it again";

    panel.close(true);
    panel.close(true); // already hidden: records nothing new
    // The key for a group is "g:" plus its id. The second close found the panel hidden, so the
    // record of the first still answers yes.
    EXPECT_TRUE(panel.justClosed(QStringLiteral("g:") + work.id));
    panel.close(false);
    EXPECT_FALSE(panel.justClosed(QStringLiteral("g:") + work.id));
}

// Without apps, showNew follows the same toggle rule as a group. With apps it opens regardless and
// does not ask about the recorded close, since apps handed over must not be lost to a toggle.
TEST(Toggle, NewWithAppsAlwaysOpensAndKeepsTheRecordedClose) {
    PanelController& panel = PanelController::shared();
    panel.showNew({1, 1}, {});
    panel.close(true);
    // Stays hidden and uses up the record, which is why the same call two lines on opens the
    // panel.
    panel.showNew({1, 1}, {});
    EXPECT_FALSE(panel.isShown());
    panel.showNew({1, 1}, {});
    ASSERT_TRUE(panel.isShown());
    panel.close(true);
    panel.showNew({1, 1}, {app("A")});
    EXPECT_TRUE(panel.isShown());
    // The record is still there, which shows that the call with apps did not consume it. This
    // question does, so the next test starts without it.
    EXPECT_TRUE(panel.justClosed(QStringLiteral("new")));
    panel.close(false);
}

// The host keeps its capital and excludes "/extra", and the fragment does not end up in the last
// value of a. An item without "=" has no value, while "c=" has an empty one. In d, %20 and %2B are
// decoded but a bare "+" stays a plus and does not turn into a space: "%20x%2By+" gives " x+y+".
TEST(LauncherUrlParts, AreSplitAsWritten) {
    const auto url =
        LauncherUrl::parse(QStringLiteral("corvella://Show/extra?a=1&b&c=&d=%20x%2By+&a=2#frag"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, QStringLiteral("corvella"));
    EXPECT_EQ(url->host, QStringLiteral("Show"));
    EXPECT_EQ(url->first(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(url->first(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(url->first(QStringLiteral("c")), QString());
    EXPECT_EQ(url->first(QStringLiteral("d")), QStringLiteral(" x+y+"));
    EXPECT_EQ(url->all(QStringLiteral("a")),
              QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

TEST(LauncherUrlParts, PathsAreTheAbsoluteOnesWithoutControlCharacters) {
    const auto url = LauncherUrl::parse(
        QStringLiteral("corvella://new?path=/A.app&path=relative/B.app&path=~/C.app&path=&"
                       "path=:/D.app&path=/E%0A.app&path=/F%7F.app&path=/G%C2%85.app&"
                       "path=/H%C2%A0I%E2%80%8B.app&path=%2FJ.app&path=file:///K.app&path=/"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->paths(),
              QStringList({QStringLiteral("/A.app"), QStringLiteral("/H\u00A0I\u200B.app"),
                           QStringLiteral("/J.app"), QStringLiteral("/")}));
}

// No point means that the query must be refused as a whole, even when one of its coordinates is
// good.
struct PointCase {
    const char* name;
    QString query;
    std::optional<Point> point;
    friend void PrintTo(const PointCase& c, std::ostream* out) { *out << c.name; }
};

class LauncherUrlPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(LauncherUrlPoint, IsTwoFiniteNumbersOrNothing) {
    const auto url = LauncherUrl::parse(QStringLiteral("corvella://show?") + GetParam().query);
    ASSERT_TRUE(url);
    const std::optional<Point> point = url->point();
    // An ASSERT, because the comparisons below dereference the expected point and may only run
    // when both sides have one.
    ASSERT_EQ(point.has_value(), GetParam().point.has_value());
    if (point) {
        // Exact comparison works here, since the text and the literal in the table stand for the
        // same double: "2E-1" and 0.2, for example.
        EXPECT_EQ(point->x, GetParam().point->x);
        EXPECT_EQ(point->y, GetParam().point->y);
    }
}

// The largest double is about 1.8e308, so -1.7e308 is kept while 1e309 and -2e308 overflow. The
// nan and inf spellings are rows of their own because number parsers commonly accept them as valid
// doubles. A leading space, an empty value and a trailing unit each make a coordinate unusable,
// and x alone is no point.
INSTANTIATE_TEST_SUITE_P(
    Queries, LauncherUrlPoint,
    ::testing::Values(
        PointCase{"Whole", QStringLiteral("x=640&y=0"), Point{640, 0}},
        PointCase{"Fractions", QStringLiteral("y=-3.5&x=0.25"), Point{0.25, -3.5}},
        PointCase{"Exponent", QStringLiteral("x=1e3&y=2E-1"), Point{1000, 0.2}},
        PointCase{"HugeButFinite", QStringLiteral("x=1e308&y=-1.7e308"), Point{1e308, -1.7e308}},
        PointCase{"NanX", QStringLiteral("x=nan&y=0"), std::nullopt},
        PointCase{"NanInCapitals", QStringLiteral("x=1&y=NaN"), std::nullopt},
        PointCase{"NegativeNan", QStringLiteral("x=-nan&y=1"), std::nullopt},
        PointCase{"Infinity", QStringLiteral("x=inf&y=0"), std::nullopt},
        PointCase{"NegativeInfinity", QStringLiteral("x=0&y=-inf"), std::nullopt},
        PointCase{"PlusInfinitySpelledOut", QStringLiteral("x=+infinity&y=0"), std::nullopt},
        PointCase{"OverflowsToInfinity", QStringLiteral("x=1e309&y=0"), std::nullopt},
        PointCase{"NegativeOverflow", QStringLiteral("x=0&y=-2e308"), std::nullopt},
        PointCase{"NotANumber", QStringLiteral("x=64px&y=0"), std::nullopt},
        PointCase{"Spaced", QStringLiteral("x=%2064&y=0"), std::nullopt},
        PointCase{"Empty", QStringLiteral("x=&y=0"), std::nullopt},
        PointCase{"OnlyX", QStringLiteral("x=1"), std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// "corvella://new?path=/A1.app&path=/A2.app&…" with `count` path items.
QString urlWithPaths(qsizetype count) {
    // The x item counts towards the total, so the loop adds only count - 1 paths: a count of 3
    // gives x=1, /A1.app and /A2.app.
    QString text = QStringLiteral("corvella://new?x=1");
    // Just an estimate to save reallocations for long URLs; the string grows past it by itself
    // when the numbers get longer.
    text.reserve(20 + count * 12);
    for (qsizetype i = 1; i < count; ++i)
        text += QStringLiteral("&path=/A%1.app").arg(i);
    return text;
}

// Up to the bound every item is kept; a URL past it (a million path items from a command line)
// is no launcher URL, like one without a scheme.
TEST(LauncherUrlParts, AreBoundedInNumber) {
    const auto atBound = LauncherUrl::parse(urlWithPaths(LauncherUrl::maxItems));
    ASSERT_TRUE(atBound);
    EXPECT_EQ(atBound->items.size(), LauncherUrl::maxItems);
    // The last path bears the number maxItems - 1, because x=1 takes one of the places. Finding it
    // shows that the end of the list was not cut off.
    EXPECT_EQ(atBound->all(QStringLiteral("path")).back(),
              QStringLiteral("/A%1.app").arg(LauncherUrl::maxItems - 1));
    // A single item too many refuses the whole URL; it is not shortened to the first maxItems.
    EXPECT_FALSE(LauncherUrl::parse(urlWithPaths(LauncherUrl::maxItems + 1)));
    EXPECT_FALSE(LauncherUrl::parse(urlWithPaths(1'000'000)));
}

} // namespace

// Where the panel goes for every dock position and screen layout, computed over given screens:
// docks that give their settings, docks that give their window, and docks that give no edge.
#include "panel/PanelPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>

namespace {

using Screens::Screen;

// Coordinates start at the bottom left and y grows upward, so a dock at the bottom raises the
// visible frame's y and a bar at the top lowers its upper edge.
const Rect kFrame{0, 0, 1440, 900};

// The anchor is the pointer's position in the same coordinates as the screens, and expected is the
// whole frame, so a case also checks that the panel keeps its size.
struct PlacementCase {
    const char* name;
    QList<Screen> screens;
    PanelPlacement::DockGeometry dock;
    Size size;
    Point anchor;
    Rect expected;
    friend void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// The main screen is the first one in every case here. It counts only when the anchor lies on no
// screen: from -500, 5000 the panel lands on the first screen at x 8, its left margin.
TEST_P(Placement, GivesTheFrame) {
    const PlacementCase& c = GetParam();
    const Rect frame = PanelPlacement::frame(c.size, c.anchor, c.screens, 0, c.dock);
    EXPECT_DOUBLE_EQ(frame.x, c.expected.x);
    EXPECT_DOUBLE_EQ(frame.y, c.expected.y);
    EXPECT_DOUBLE_EQ(frame.width, c.expected.width);
    EXPECT_DOUBLE_EQ(frame.height, c.expected.height);
}

// Tile and large size count when the dock hides or magnifies. A hiding dock takes tile + 22, so 48
// + 22 + 12 = 82 although the visible frame starts at 4. A magnifying one takes the larger of the
// two sizes + 22 + 26: 128 + 48 = 176, and with the gap of 12 the panel is at 188. With tile 200
// and large 64 the tile wins and gives 260. Otherwise the visible frame alone sets the edge.
PanelPlacement::DockGeometry dock(const char* orientation, bool magnification = false,
                                  bool autohide = false, double tile = 48, double large = 128) {
    return {tile, magnification, large, autohide, QString::fromLatin1(orientation), std::nullopt};
}

// A dock that shows its window at the given frame.
PanelPlacement::DockGeometry dockWindow(const char* orientation, Rect window) {
    // With a window, the panel clears the window's thickness measured from the screen edge, even
    // while the window waits off screen: at y -65 with height 66 it still counts as 66, so the
    // panel is at 78. The visible frame wins where it reaches further: a window of 66 inside a
    // strip of 70 gives 82.
    PanelPlacement::DockGeometry geometry = dock(orientation);
    geometry.window = window;
    return geometry;
}

// Half of this size is 160 by 120, which is what centring on the anchor takes off: 700 - 160 = 540
// along a bottom dock, 500 - 120 = 380 beside a left or right one.
const Size kPanel{320, 240};
// Nothing is reserved here, so the position has to come from the dock's window or, when no edge is
// given, from the pointer.
const Screen kWholeScreen{kFrame, kFrame};
// The strip of 70 at the bottom puts the panel at 70 + 12 = 82. The visible frame ends at 70 + 805
// = 875, which leaves 25 free at the top.
const Screen kBottomDock{kFrame, {0, 70, 1440, 805}};

// Along the dock the panel is kept 8 from the screen's sides: anchor 20 would give 20 - 160 = -140
// and becomes 8. When both sides can't be kept, the right one wins, as for width 1500: 1440 - 1500
// - 8 = -68. Without an edge from the dock, the pointer stands in for it, with 24 + 12 between it
// and the panel. In the last case y 900 is the top of one screen and the bottom of the next; it
// counts for the lower screen, so the panel is at 12 and not at 912.
INSTANTIATE_TEST_SUITE_P(
    Docks, Placement,
    ::testing::Values(
        PlacementCase{
            "Bottom", {kBottomDock}, dock("bottom"), kPanel, {700, 30}, {540, 82, 320, 240}},
        PlacementCase{"BottomMagnified",
                      {kBottomDock},
                      dock("bottom", true),
                      kPanel,
                      {700, 30},
                      {540, 188, 320, 240}},
        PlacementCase{"BottomAutohide",
                      {{kFrame, {0, 4, 1440, 871}}},
                      dock("bottom", false, true),
                      kPanel,
                      {700, 2},
                      {540, 82, 320, 240}},
        PlacementCase{"Left",
                      {{kFrame, {70, 0, 1370, 875}}},
                      dock("left"),
                      kPanel,
                      {30, 500},
                      {82, 380, 320, 240}},
        PlacementCase{"Right",
                      {{kFrame, {0, 0, 1370, 875}}},
                      dock("right"),
                      kPanel,
                      {1410, 500},
                      {1038, 380, 320, 240}},
        PlacementCase{"RightMagnifiedReachesPastTheVisibleFrame",
                      {{kFrame, {0, 0, 1370, 875}}},
                      dock("right", true),
                      kPanel,
                      {1410, 500},
                      {1264 - 12 - 320, 380, 320, 240}},
        PlacementCase{"AnchorNearTheLeftEdge",
                      {kBottomDock},
                      dock("bottom"),
                      kPanel,
                      {20, 30},
                      {8, 82, 320, 240}},
        PlacementCase{"LeftDockAnchorNearTheTop",
                      {{kFrame, {70, 0, 1370, 875}}},
                      dock("left"),
                      kPanel,
                      {30, 890},
                      {82, 875 - 240 - 8, 320, 240}},
        PlacementCase{"RightDockAnchorNearTheBottomUsesTheFullFrame",
                      {{kFrame, {0, 0, 1370, 875}}},
                      dock("right"),
                      kPanel,
                      {1410, 20},
                      {1038, 8, 320, 240}},
        PlacementCase{"WiderThanTheScreenSticksRight",
                      {kBottomDock},
                      dock("bottom"),
                      {1500, 240},
                      {700, 30},
                      {1440 - 1500 - 8, 82, 1500, 240}},
        PlacementCase{"TileLargerThanLargeSize",
                      {kBottomDock},
                      dock("bottom", true, false, 200, 64),
                      kPanel,
                      {700, 30},
                      {540, 200 + 22 + 26 + 12, 320, 240}},
        PlacementCase{"UnknownOrientationIsBottom",
                      {kBottomDock},
                      dock("diagonal"),
                      kPanel,
                      {700, 30},
                      {540, 82, 320, 240}},
        PlacementCase{"Top",
                      {{kFrame, {0, 0, 1440, 830}}},
                      dock("top"),
                      kPanel,
                      {700, 870},
                      {540, 830 - 12 - 240, 320, 240}},
        // A dock that reserves no strip (it hides when windows come near): the panel goes on the
        // screen side of its window.
        PlacementCase{"BottomWindow",
                      {kWholeScreen},
                      dockWindow("bottom", {608, 0, 224, 66}),
                      kPanel,
                      {720, 40},
                      {560, 66 + 12, 320, 240}},
        PlacementCase{"LeftWindow",
                      {kWholeScreen},
                      dockWindow("left", {0, 300, 66, 300}),
                      kPanel,
                      {33, 450},
                      {66 + 12, 330, 320, 240}},
        PlacementCase{"RightWindow",
                      {kWholeScreen},
                      dockWindow("right", {1374, 300, 66, 300}),
                      kPanel,
                      {1407, 450},
                      {1374 - 12 - 320, 330, 320, 240}},
        PlacementCase{"TopWindow",
                      {kWholeScreen},
                      dockWindow("top", {608, 834, 224, 66}),
                      kPanel,
                      {720, 860},
                      {560, 834 - 12 - 240, 320, 240}},
        // A dock that hides waits mostly off screen; it comes back as far as its window reaches.
        PlacementCase{"BottomWindowHiddenOffScreen",
                      {kWholeScreen},
                      dockWindow("bottom", {608, -65, 224, 66}),
                      kPanel,
                      {720, 1},
                      {560, 66 + 12, 320, 240}},
        PlacementCase{"LeftWindowHiddenOffScreen",
                      {kWholeScreen},
                      dockWindow("left", {-65, 300, 66, 300}),
                      kPanel,
                      {1, 450},
                      {66 + 12, 330, 320, 240}},
        PlacementCase{"WindowInsideItsReservedStripKeepsToTheVisibleFrame",
                      {kBottomDock},
                      dockWindow("bottom", {600, 0, 240, 66}),
                      kPanel,
                      {720, 30},
                      {560, 82, 320, 240}},
        // No edge from the dock: the side of the screen nearest the pointer, clear of the icon
        // under it.
        PlacementCase{"NoEdgeNearTheBottom",
                      {kWholeScreen},
                      dock(""),
                      kPanel,
                      {700, 30},
                      {540, 30 + 24 + 12, 320, 240}},
        PlacementCase{"NoEdgeNearTheRight",
                      {kWholeScreen},
                      dock(""),
                      kPanel,
                      {1420, 500},
                      {1420 - 24 - 12 - 320, 380, 320, 240}},
        // A second screen to the right of the primary one, taller and with its bottom lower.
        PlacementCase{"SecondScreenTaller",
                      {kBottomDock, {{1440, -300, 1920, 1200}, {1440, -230, 1920, 1105}}},
                      dock("bottom"),
                      kPanel,
                      {2000, -270},
                      {1840, -218, 320, 240}},
        PlacementCase{"AnchorOnNoScreenUsesTheMainScreen",
                      {kBottomDock, {{1440, -300, 1920, 1200}, {1440, -230, 1920, 1105}}},
                      dock("bottom"),
                      kPanel,
                      {-500, 5000},
                      {8, 82, 320, 240}},
        PlacementCase{
            "TopEdgeBelongsToTheScreenBottomEdgeDoesNot",
            {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}, {{0, 900, 1440, 900}, {0, 900, 1440, 900}}},
            dock("bottom"),
            kPanel,
            {700, 900},
            {540, 12, 320, 240}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

namespace {

// The tallest panel: the visible frame of the anchor's screen (else the main one) less the
// margins of 8 above and below; and a panel of that height, placed, lies inside that frame.
struct TallestCase {
    const char* name;
    QList<Screen> screens;
    // An index into screens, used when no screen holds the anchor. One case sets it to 1 to show
    // that the fallback follows the index and isn't simply the first screen.
    int mainScreen;
    Point anchor;
    double expected;
    // The dock's edge, which the visible frames leave room for.
    const char* orientation;
    friend void PrintTo(const TallestCase& c, std::ostream* out) { *out << c.name; }
};

class Tallest : public ::testing::TestWithParam<TallestCase> {};

// The height that maxHeight gives is handed back to frame() with the same anchor and screens, so
// the two must agree on which screen is meant. The width of 434 plays no part in the checks.
TEST_P(Tallest, IsTheVisibleFrameLessTheMarginsAndFitsThere) {
    const TallestCase& c = GetParam();
    const double height = PanelPlacement::maxHeight(c.anchor, c.screens, c.mainScreen);
    EXPECT_DOUBLE_EQ(height, c.expected);
    // A hiding dock is the harder case. On the second screen its edge of 70 and the gap of 12
    // would put a panel of 727 at 82 to 809, past the visible top at 743, so frame() has to move
    // it down to fit.
    for (const bool autohide : {false, true}) {
        SCOPED_TRACE(autohide);
        {
            const Rect frame =
                PanelPlacement::frame(Size{434, height}, c.anchor, c.screens, c.mainScreen,
                                      dock(c.orientation, false, autohide));
            // Repeats the rule under test: the first screen whose full frame holds the anchor, not
            // its visible frame, since a pointer on the dock is outside the latter.
            const auto on = std::find_if(c.screens.begin(), c.screens.end(), [&](const Screen& s) {
                return s.frame.containsPointer(c.anchor);
            });
            const Rect V = (on != c.screens.end() ? *on : c.screens[c.mainScreen]).visibleFrame;
            // Touching the visible frame's edges is allowed here; the exact margins are covered by
            // the expected height.
            EXPECT_GE(frame.minY(), V.minY());
            EXPECT_LE(frame.maxY(), V.maxY());
        }
    }
}

// Each height is that of the visible frame less 16: 805 gives 789, 900 gives 884 and 743 gives
// 727. With the anchor at 1900, 10 the second screen counts although the main index is 0.
INSTANTIATE_TEST_SUITE_P(
    Screens, Tallest,
    ::testing::Values(
        TallestCase{"BottomDock", {{kFrame, {0, 70, 1440, 805}}}, 0, {700, 30}, 789, "bottom"},
        TallestCase{"WholeScreen", {{kFrame, kFrame}}, 0, {700, 0}, 884, "left"},
        // The second screen is shorter and holds the anchor: its own room counts.
        TallestCase{"SecondScreen",
                    {{kFrame, {0, 70, 1440, 805}}, {{1440, 0, 1024, 768}, {1440, 0, 1024, 743}}},
                    0,
                    {1900, 10},
                    727,
                    "bottom"},
        TallestCase{"AnchorOnNoScreenTakesTheMain",
                    {{kFrame, {0, 70, 1440, 805}}, {{1440, 0, 1024, 768}, {1440, 0, 1024, 743}}},
                    1,
                    {-500, -500},
                    727,
                    "bottom"}),
    [](const auto& test) { return std::string(test.param.name); });

// With no screens the main index is -1 and must not be used to look one up. Infinity lets a caller
// take the smaller of this and its own height without a special case.
TEST(Tallest, NoScreenBoundsNothing) {
    EXPECT_EQ(PanelPlacement::maxHeight({0, 0}, {}, -1), std::numeric_limits<double>::infinity());
}

} // namespace

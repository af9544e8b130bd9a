// Where the panel goes for every Dock position and screen layout, computed over given screens.
#include "panel/PanelPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Screens::Screen;

const Rect kFrame{0, 0, 1440, 900};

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

TEST_P(Placement, GivesTheFrame) {
    const PlacementCase& c = GetParam();
    const Rect frame = PanelPlacement::frame(c.size, c.anchor, c.screens, 0, c.dock);
    EXPECT_DOUBLE_EQ(frame.x, c.expected.x);
    EXPECT_DOUBLE_EQ(frame.y, c.expected.y);
    EXPECT_DOUBLE_EQ(frame.width, c.expected.width);
    EXPECT_DOUBLE_EQ(frame.height, c.expected.height);
}

PanelPlacement::DockGeometry dock(const char* orientation, bool magnification = false,
                                  bool autohide = false, double tile = 48, double large = 128) {
    return {tile, magnification, large, autohide, QString::fromLatin1(orientation)};
}

const Size kPanel{320, 240};
const Screen kBottomDock{kFrame, {0, 70, 1440, 805}};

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
                      dock("top"),
                      kPanel,
                      {700, 30},
                      {540, 82, 320, 240}},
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

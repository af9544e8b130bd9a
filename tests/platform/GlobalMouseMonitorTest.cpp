/*
 * Drives a real X server with xdotool and checks which clicks GlobalMouseMonitor reports, as which
 * kind and at which point. Recorder joins a monitor to a list of what it emitted, and waitUntil
 * lets events arrive until a condition holds. Because a missing event can't be waited for, the
 * tests send a known left click afterwards and compare the whole list once that click has shown
 * up. Screen positions count y downwards and reported points count it upwards, so the expected y
 * is the screen height minus the clicked one.
 */
#include "platform/GlobalMouseMonitor.h"

#include "DesktopDriver.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using DesktopDriver::waitUntil;
using DesktopDriver::xdotool;
using Kind = GlobalMouseMonitor::Kind;

namespace {

// The private X server's screen is 1280 × 800 pixels at a device pixel ratio of 1.
constexpr double kScreenHeight = 800;

struct Seen {
    Kind kind;
    Point at;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Used by the test framework to print a mismatch in readable form. The names are picked by the
// numeric value of the kind, so they have to follow the order of the enum.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    static const char* const names[] = {"LeftDown", "LeftUp", "RightDown", "OtherDown"};
    return out << names[int(seen.kind)] << "@(" << seen.at.x << ", " << seen.at.y << ")";
}

// Everything a monitor reports, in order.
struct Recorder {
    GlobalMouseMonitor monitor;
    std::vector<Seen> seen;
    // The connection captures this object's address, so a Recorder has to stay where it was built.
    // It must also exist before the click, as earlier events are not made up for.
    Recorder() {
        QObject::connect(&monitor, &GlobalMouseMonitor::mouseEvent, [this](Kind kind, Point at) {
            seen.push_back({kind, at});
        });
    }
};

QString number(int value) {
    return QString::number(value);
}

// Takes X's own coordinates and button numbers. The move and the click go in one xdotool call, so
// the click falls at the new position.
void clickAt(int x, int y, int button) {
    xdotool({QStringLiteral("mousemove"), number(x), number(y), QStringLiteral("click"),
             number(button)});
}

struct PositionCase {
    const char* name;
    int x;
    int y;
    Point expected;
};

class GlobalMouseMonitorPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(GlobalMouseMonitorPosition, LeftClickOnRootIsDownThenUpAtThePointerInProgramCoordinates) {
    const PositionCase& c = GetParam();
    Recorder recorder;
    ASSERT_TRUE(recorder.monitor.isActive());
    clickAt(c.x, c.y, 1);
    // Waits for at least two and not exactly two, so that a surplus event shows up in the
    // comparison rather than as a timeout.
    ASSERT_TRUE(waitUntil([&] { return recorder.seen.size() >= 2; }));
    EXPECT_EQ(recorder.seen,
              (std::vector<Seen>{{Kind::LeftDown, c.expected}, {Kind::LeftUp, c.expected}}));
}

// The height is subtracted from, not the last row: y 200 becomes 600, the top row 0 becomes 800
// and the bottom row 799 becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Positions, GlobalMouseMonitorPosition,
    ::testing::Values(PositionCase{"Inside", 100, 200, {100, kScreenHeight - 200}},
                      PositionCase{"TopLeftPixel", 0, 0, {0, kScreenHeight}},
                      PositionCase{"BottomRightPixel", 1279, 799, {1279, 1}}),
    [](const auto& test) { return std::string(test.param.name); });

struct ButtonCase {
    const char* name;
    int button;
    std::vector<Kind> expected;
};

class GlobalMouseMonitorButton : public ::testing::TestWithParam<ButtonCase> {};

// Each click is followed by a left click at the same place, which marks the end: whatever the
// first click gave has been read by then.
TEST_P(GlobalMouseMonitorButton, ClickGivesItsKindsOnly) {
    const ButtonCase& c = GetParam();
    Recorder recorder;
    ASSERT_TRUE(recorder.monitor.isActive());
    clickAt(640, 300, c.button);
    clickAt(640, 300, 1);
    // The events of the tested click plus the down and up of the marker: 4 for the left button, 3
    // for the right and 2 for a wheel step, which gives none of its own.
    const std::size_t total = c.expected.size() + 2;
    ASSERT_TRUE(waitUntil([&] { return recorder.seen.size() >= total; }));

    const Point at{640, kScreenHeight - 300};
    std::vector<Seen> expected;
    for (Kind kind : c.expected)
        expected.push_back({kind, at});
    expected.push_back({Kind::LeftDown, at});
    expected.push_back({Kind::LeftUp, at});
    EXPECT_EQ(recorder.seen, expected);
}

// X reports wheel steps as clicks of buttons 4 to 7, and these must give nothing. Buttons 2, 8 and
// 9 all count as OtherDown, and only the left button also reports its release.
INSTANTIATE_TEST_SUITE_P(Buttons, GlobalMouseMonitorButton,
                         ::testing::Values(ButtonCase{"Left", 1, {Kind::LeftDown, Kind::LeftUp}},
                                           ButtonCase{"Right", 3, {Kind::RightDown}},
                                           ButtonCase{"Middle", 2, {Kind::OtherDown}},
                                           ButtonCase{"Back", 8, {Kind::OtherDown}},
                                           ButtonCase{"Forward", 9, {Kind::OtherDown}},
                                           ButtonCase{"WheelUp", 4, {}},
                                           ButtonCase{"WheelDown", 5, {}},
                                           ButtonCase{"WheelLeft", 6, {}},
                                           ButtonCase{"WheelRight", 7, {}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Counts the releases a widget receives.
struct ReleaseCounter : QObject {
    int releases = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            ++releases;
        // False lets the event go on to the widget, so that counting doesn't change how it
        // behaves.
        return false;
    }
};

TEST(GlobalMouseMonitorTest, ClickOnOwnWindowIsNotReported) {
    QWidget own;
    own.setGeometry(200, 150, 300, 200);
    own.show();
    // Until the window is exposed, a click could land on the root behind it and be reported
    // rightly.
    ASSERT_TRUE(waitUntil([&] { return own.windowHandle() && own.windowHandle()->isExposed(); }));
    ReleaseCounter counter;
    own.installEventFilter(&counter);

    Recorder recorder;
    ASSERT_TRUE(recorder.monitor.isActive());
    // The point lies inside the window, which covers 200 to 499 across and 150 to 349 down.
    clickAt(300, 250, 1);
    clickAt(300, 250, 3);
    // The releases prove that the window really got both clicks. Without this an empty list could
    // just mean that the clicks went astray.
    ASSERT_TRUE(waitUntil([&] { return counter.releases == 2; }));
    // The monitor's connection had the clicks before the window's did; let it read them while
    // the window is still there.
    ASSERT_TRUE(waitUntil([] { return true; }));

    own.hide();
    ASSERT_TRUE(waitUntil([&] { return !own.windowHandle()->isExposed(); }));
    // The same point again, now with the window gone. This click must be reported, and its two
    // events must be the only ones, which shows that the first two clicks gave nothing.
    clickAt(300, 250, 1);
    ASSERT_TRUE(waitUntil([&] { return recorder.seen.size() >= 2; }));
    const Point at{300, kScreenHeight - 250};
    EXPECT_EQ(recorder.seen, (std::vector<Seen>{{Kind::LeftDown, at}, {Kind::LeftUp, at}}));
}

TEST(GlobalMouseMonitorTest, ReceiverMayDestroyTheMonitor) {
    auto monitor = std::make_unique<GlobalMouseMonitor>();
    ASSERT_TRUE(monitor->isActive());
    std::vector<Kind> seen;
    QObject::connect(monitor.get(), &GlobalMouseMonitor::mouseEvent, [&](Kind kind, Point) {
        seen.push_back(kind);
        // Destroys the monitor while it is still emitting, so it must not touch its own members
        // once the signal returns.
        monitor.reset();
    });
    // A double click: four events, all read in one go.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("50"), QStringLiteral("60"),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return monitor == nullptr; }));
    // Let anything else already on its way arrive.
    clickAt(50, 60, 1);
    ASSERT_TRUE(waitUntil([] { return true; }));
    // Of down, up, down, up only the first may arrive. The other three were already read but
    // belong to a monitor that no longer exists.
    EXPECT_EQ(seen, std::vector<Kind>{Kind::LeftDown});
}

struct DisplayCase {
    const char* name;
    const char* display; // null: unset
};

class GlobalMouseMonitorWithoutDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(GlobalMouseMonitorWithoutDisplay, IsInactiveAndReportsNothing) {
    const QByteArray saved = qgetenv("DISPLAY");
    if (GetParam().display)
        qputenv("DISPLAY", GetParam().display);
    else
        qunsetenv("DISPLAY");
    // The monitor looks up its display when it is built, so only this line runs with the changed
    // variable. It is put back at once, because xdotool needs the real server for the click below.
    Recorder recorder;
    qputenv("DISPLAY", saved);

    EXPECT_FALSE(recorder.monitor.isActive());
    clickAt(10, 10, 1);
    ASSERT_TRUE(waitUntil([] { return true; }));
    // The click does take place on the real server, so an empty list means that the inactive
    // monitor stayed silent.
    EXPECT_TRUE(recorder.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Displays, GlobalMouseMonitorWithoutDisplay,
                         ::testing::Values(DisplayCase{"Unset", nullptr},
                                           DisplayCase{"Unreachable", ":4093"}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace

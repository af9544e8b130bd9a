// The tile the keyboard moves to is reported to assistive technology. On a real X server: Qt
// reports accessibility events only where the platform has an accessibility bridge.
#include "panel/PanelState.h"
#include "support/TempHome.h"
#include "views/AddCell.h"
#include "views/AppCell.h"
#include "views/PanelRoot.h"
#include "views/ViewFixtures.h"

#include <QAccessible>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Qt's bridge to the desktop's accessibility (AT-SPI) reports events once it reaches the
// accessibility bus, which the session bus starts on request, and while a screen reader listens
// or it is told to always. A private session bus with the system's services, started before the
// application, and the variable give it that.
// The bus, and with it the accessibility bus it started, end with the program.
struct SessionBus {
    SessionBus() {
        bus.setProcessEnvironment(thirdPartyEnvironment(QProcessEnvironment::systemEnvironment()));
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        while (!bus.canReadLine() && bus.waitForReadyRead()) {
        }
        const QByteArray address = bus.readLine().trimmed();
        if (address.isEmpty())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Qt's bridge waits for the accessibility bus to be running; asking it for its address
        // starts it.
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                   QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
                   QStringLiteral("org.a11y.Bus.GetAddress")});
        ask.waitForFinished(10000);
    }
    ~SessionBus() {
        bus.terminate();
        if (!bus.waitForFinished(5000)) {
            bus.kill();
            bus.waitForFinished();
        }
    }
    QProcess bus;
};

const SessionBus sessionBus;
const bool alwaysOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

using Report = std::pair<QAccessible::Event, QObject*>;

std::vector<Report>& reported() {
    static std::vector<Report> events;
    return events;
}

long focusReports(QObject* object) {
    return std::count(reported().begin(), reported().end(), Report(QAccessible::Focus, object));
}

struct FocusCase {
    const char* name;
    // Which tile takes the keyboard: the app "Bravo", else "Add Apps".
    bool appTile;
};

void PrintTo(const FocusCase& tested, std::ostream* out) {
    *out << tested.name;
}

class TileFocus : public testing::TestWithParam<FocusCase> {};

TEST_P(TileFocus, IsReportedWhenATileTakesTheKeyboard) {
    QAccessible::installUpdateHandler(
        [](QAccessibleEvent* event) { reported().emplace_back(event->type(), event->object()); });
    ASSERT_TRUE(alwaysOn);
    ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); }));
    const AppGroup group = makeGroup(sampleApps(2));
    PanelState state;
    state.setMode(PanelState::Mode::group(group.id));
    PanelRoot root(state, false);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    settle();

    QWidget* tile = nullptr;
    if (GetParam().appTile) {
        for (AppCell* cell : root.findChildren<AppCell*>())
            if (cell->name() == QStringLiteral("Bravo"))
                tile = cell;
    } else {
        for (AddCell* cell : root.findChildren<AddCell*>())
            if (cell->text() == QStringLiteral("Add Apps"))
                tile = cell;
    }
    AddCell* start = nullptr;
    for (AddCell* cell : root.findChildren<AddCell*>())
        if (cell->text() == QStringLiteral("From Dock"))
            start = cell;
    ASSERT_TRUE(tile && start);
    EXPECT_EQ(tile->focusPolicy(), Qt::StrongFocus);
    // The keyboard starts elsewhere, so the move to the tile is a move.
    start->setFocus(Qt::TabFocusReason);
    settle();
    reported().clear();
    tile->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_TRUE(tile->hasFocus());
    // Once: a screen reader would say it twice.
    EXPECT_EQ(focusReports(tile), 1);
    QAccessible::installUpdateHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tiles, TileFocus,
                         testing::Values(FocusCase{"AppTile", true},
                                         FocusCase{"AddAppsTile", false}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace

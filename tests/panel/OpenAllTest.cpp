// Opening all of a group's apps with the real controller on a private X server, where the beep is
// the server's bell and is counted as the X keyboard extension reports it.
#include "panel/PanelController.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

// After the test framework: Xlib's macros would rename its words.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

TempHome& home() {
    static TempHome* shared = new TempHome;
    return *shared;
}

// Counts the bells rung on the display, by any client, from its making on.
class BellCounter {
  public:
    BellCounter() : display(XOpenDisplay(nullptr)) {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (display && XkbQueryExtension(display, &opcode, &xkbEvent, &error, &major, &minor))
            XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        // Selected at the server before anything rings.
        if (display)
            XSync(display, False);
    }
    ~BellCounter() {
        if (display)
            XCloseDisplay(display);
    }
    bool watching() const { return display && xkbEvent; }

    // The bells so far, after the program's own requests have reached the server and a moment
    // for a late one.
    int count() {
        QApplication::processEvents();
        QApplication::sync();
        for (QDeadlineTimer deadline(500); !deadline.hasExpired();) {
            XSync(display, False);
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == xkbEvent &&
                    reinterpret_cast<XkbEvent&>(event).any.xkb_type == XkbBellNotify)
                    ++bells;
            }
            QThread::msleep(20);
        }
        return bells;
    }

  private:
    Display* display;
    int xkbEvent = 0;
    int bells = 0;
};

struct OpenAllCase {
    const char* name;
    // The group's apps: a name, or "-" before a name for an app that is not there.
    QStringList apps;
    QStringList started;
    int bells;
    bool panelStays;
};

void PrintTo(const OpenAllCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenAll : public ::testing::TestWithParam<OpenAllCase> {};

TEST_P(OpenAll, OpensThePresentAppsInOrderOnceAndBeepsOnceForTheMissing) {
    const OpenAllCase& c = GetParam();
    const QString starts = home().file(QStringLiteral("starts-") + QLatin1String(c.name));
    const QString folder = home().file(QStringLiteral("Apps-") + QLatin1String(c.name));
    AppGroup group{QStringLiteral("0badcafe"), QStringLiteral("Work"), {}};
    for (const QString& app : c.apps) {
        if (app.startsWith(u'-'))
            group.apps.append(folder + QLatin1Char('/') + app.mid(1) + QStringLiteral(".app"));
        else
            group.apps.append(makeRecordingApp(folder, app, starts));
    }
    PanelController& panel = PanelController::shared();
    panel.state().setMode(PanelState::Mode::group(group.id));
    panel.present({500, 10});
    ASSERT_TRUE(panel.isShown());
    BellCounter bells;
    ASSERT_TRUE(bells.watching());

    panel.openAll(group);

    EXPECT_EQ(recordedStarts(starts, int(c.started.size())), c.started);
    EXPECT_EQ(bells.count(), c.bells);
    EXPECT_EQ(panel.isShown(), c.panelStays);
    // A close for the toggle is only recorded for a click elsewhere.
    EXPECT_FALSE(panel.justClosed(QStringLiteral("g:") + group.id));
    panel.close(false);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, OpenAll,
    ::testing::Values(
        OpenAllCase{"AllThere",
                    {QStringLiteral("Cee"), QStringLiteral("Ay"), QStringLiteral("Bee")},
                    {QStringLiteral("Cee"), QStringLiteral("Ay"), QStringLiteral("Bee")},
                    0,
                    false},
        OpenAllCase{"MissingOnesSkippedWithOneBeep",
                    {QStringLiteral("-Gone"), QStringLiteral("Ay"), QStringLiteral("-Lost"),
                     QStringLiteral("Bee"), QStringLiteral("-Away")},
                    {QStringLiteral("Ay"), QStringLiteral("Bee")},
                    1,
                    false},
        OpenAllCase{"RepeatedPathOpensOnce",
                    {QStringLiteral("Ay"), QStringLiteral("Bee"), QStringLiteral("Ay")},
                    {QStringLiteral("Ay"), QStringLiteral("Bee")},
                    0,
                    false},
        OpenAllCase{"NoneThereBeepsOnceAndKeepsThePanel",
                    {QStringLiteral("-Gone"), QStringLiteral("-Lost")},
                    {},
                    1,
                    true},
        OpenAllCase{"EmptyGroupBeepsAndKeepsThePanel", {}, {}, 1, true}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

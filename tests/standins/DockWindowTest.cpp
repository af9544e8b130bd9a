// The stand-in Dock on a private X server: its window and the strip it reserves, the work area
// other programs see, and bundles started by clicks and drops driven with xdotool.
#include "DockSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using namespace DockSession;

// Lets GoogleTest print the parameter structs below by their name. The constraint keeps the
// template away from types without a `name` member.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The expected coordinates below follow from this screen size: a Dock 172 wide is centred at (1280
// - 172) / 2 = 554, and one 64 high starts at 800 - 64 = 736.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Gives a test its own home, X server and processes. A test writes the preferences first, then
// starts the Dock, then asks the server through `view` what the Dock shows.
class DockWindow : public ::testing::Test {
  protected:
    // The order matters: the view and the environment both need the display of a server that is
    // already running. A skip or a failed assertion here keeps the test body from running.
    void SetUp() override {
        server = std::make_unique<XvfbServer>(kWidth, kHeight);
        if (!server->running())
            GTEST_SKIP() << "Xvfb is not available";
        view = std::make_unique<XServerView>(server->display());
        ASSERT_TRUE(view->connected());
        env = environment(home, server->display());
    }

    // Runs after a failed or skipped test as well, so a Dock or helper that the test did not stop
    // itself is killed here, while the X server is still up.
    void TearDown() override {
        for (QProcess* process : {&dock, &helper}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Three recording bundles A, B and C in the Dock at its defaults, with more top-level keys.
    void writeThreeTiles(const QByteArray& keys = {}) {
        QByteArray tiles;
        for (const QString& name :
             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            const QString bundle = makeRecordingBundle(home.file(QStringLiteral("Apps")), name,
                                                       home.file(name + QStringLiteral(".txt")));
            // The URL ends in a slash, as folder URLs do, while the tile list and the records name
            // the bundle without it; see bundle().
            tiles += fileTile(QUrl::fromLocalFile(bundle + QLatin1Char('/')).toString(), name);
        }
        writeAll(prefsFile(home), prefs(tiles, keys));
    }

    // Starts the Dock and waits for its window.
    uint32_t startDock() {
        // Returns 0, which is no valid window, when none appears in time. The checks are EXPECT
        // because ASSERT cannot be used in a function that returns a value, so a caller that needs
        // the window has to test for 0.
        dock.setProcessEnvironment(env);
        dock.start(kDock, {});
        EXPECT_TRUE(dock.waitForStarted(5000));
        std::optional<uint32_t> window;
        EXPECT_TRUE(waitFor([&] {
            return (window = view->windowOf(dock.processId())).has_value();
        })) << dock.readAllStandardError().toStdString();
        return window.value_or(0);
    }

    // Ends the Dock with SIGTERM rather than kill(), so it can take back what it published on the
    // root window. NormalExit shows that it handled the signal and ended by itself; a process that
    // the signal cut off would count as crashed.
    void stopDock() {
        ASSERT_TRUE(terminate(dock)) << dock.readAllStandardError().toStdString();
        EXPECT_TRUE(dock.waitForFinished(5000));
        EXPECT_EQ(dock.exitStatus(), QProcess::NormalExit);
    }

    // `env` carries the private server's DISPLAY, so the pointer moves there and not on the
    // desktop of whoever runs the tests. A failed ASSERT leaves this helper but not the test that
    // called it.
    void xdotool(const QStringList& args) {
        const Finished done = run(QStringLiteral("/usr/bin/xdotool"), args, env);
        ASSERT_EQ(done.code, 0) << done.err.toStdString();
    }

    // The centre of the shown tile for that path, from the window's tile list.
    QPoint centreOf(uint32_t window, const QString& path) {
        // A line of the property reads "x y width height", a tab and the path. For "616 744 48 48"
        // the centre is 616 + 24 = 640 and 744 + 24 = 768.
        for (const QByteArray& line : view->text(window, "_CORVELLA_DOCK_TILES").split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 2 || QString::fromUtf8(fields[1]) != path)
                continue;
            const QList<QByteArray> box = fields[0].split(' ');
            return {box[0].toInt() + box[2].toInt() / 2, box[1].toInt() + box[3].toInt() / 2};
        }
        ADD_FAILURE() << "no tile for " << path.toStdString();
        // After the failure is recorded the caller still gets a point, (0, 0), which lies outside
        // the Dock in the layouts used here.
        return {};
    }

    void click(QPoint at) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    // Starts a new probe process for each call, so the answer reflects the server at that moment
    // and not what an earlier probe saw.
    QString probe() { return run(QStringLiteral(CORVELLA_SCREEN_PROBE), {}, env).out; }

    // Has to match the folder and names that writeThreeTiles() uses, because centreOf() compares
    // whole paths.
    QString bundle(const char* name) {
        return home.file(QStringLiteral("Apps/") + QString::fromUtf8(name) +
                         QStringLiteral(".app"));
    }

    // Members are destroyed from the last to the first: the processes go before the xcb
    // connection, the connection before its server, and the home goes last.
    TempHome home;
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<XServerView> view;
    QProcessEnvironment env;
    QProcess dock;
    // The second program of a test: the window manager or the source of a drag.
    QProcess helper;
};

struct Placement {
    const char* name;
    const char* keys;
    QRect window;
    // The twelve values of _NET_WM_STRUT_PARTIAL: the widths reserved at left, right, top and
    // bottom, then a start and end for each edge in the same order. Ends are inclusive, so a
    // window at 554 that is 172 wide ends at 554 + 172 - 1 = 725.
    QList<uint32_t> strut;
    QList<QPoint> tiles; // top-left corners, 48 × 48 each
    // x, y, width and height of what is left of the screen.
    QList<uint32_t> workArea;
};

// Uses WithParamInterface because DockWindow already derives from ::testing::Test; TestWithParam
// would bring in a second Test base.
class DockPlacement : public DockWindow, public ::testing::WithParamInterface<Placement> {};

TEST_P(DockPlacement, ReservesItsStripAndListsItsTiles) {
    const Placement& p = GetParam();
    writeThreeTiles(p.keys);
    const uint32_t window = startDock();
    ASSERT_NE(window, 0u);

    EXPECT_EQ(view->atomNames(window, "_NET_WM_WINDOW_TYPE"),
              QStringList{QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")});
    // 0xFFFFFFFF means that the window is on all desktops.
    EXPECT_EQ(view->cardinals(window, "_NET_WM_DESKTOP"), QList<uint32_t>{0xFFFFFFFF});
    EXPECT_FALSE(view->acceptsFocus(window));
    EXPECT_EQ(view->geometry(window), p.window);
    EXPECT_EQ(view->cardinals(window, "_NET_WM_STRUT_PARTIAL"), p.strut);
    // The older property holds just the four widths, so it has to equal the start of the partial
    // strut.
    EXPECT_EQ(view->cardinals(window, "_NET_WM_STRUT"), p.strut.mid(0, 4));
    // The list is compared as one text, so a missing tile, an extra one or another order fails as
    // well as a wrong position.
    QString tiles;
    for (qsizetype i = 0; i < p.tiles.size(); ++i)
        tiles += QStringLiteral("%1 %2 48 48\t%3\n")
                     .arg(p.tiles[i].x())
                     .arg(p.tiles[i].y())
                     .arg(bundle(i == 0   ? "A"
                                 : i == 1 ? "B"
                                          : "C"));
    EXPECT_EQ(QString::fromUtf8(view->text(window, "_CORVELLA_DOCK_TILES")), tiles);
    // No window manager: the Dock publishes the work area itself, and takes it back as it ends.
    EXPECT_EQ(view->cardinals(view->root(), "_NET_WORKAREA"), p.workArea);
    // The Dock has to have ended before the next check, as the work area is taken back while it
    // ends.
    stopDock();
    EXPECT_FALSE(view->hasProperty(view->root(), "_NET_WORKAREA"));
}

// The length 172 is three tiles of 48, two gaps of 6 and a padding of 8 at both ends: 144 + 12 +
// 16. Tiles therefore start 8 inside the window and 54 apart: 562, 616, 670. The side Docks use
// the same sums downwards from (800 - 172) / 2 = 314. With autohide the window and strut shrink to
// 4 pixels, but the tiles are still listed where they are when the Dock is shown.
INSTANTIATE_TEST_SUITE_P(Edges, DockPlacement,
                         ::testing::Values(Placement{"Bottom",
                                                     "",
                                                     QRect(554, 736, 172, 64),
                                                     {0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 554, 725},
                                                     {{562, 744}, {616, 744}, {670, 744}},
                                                     {0, 0, 1280, 736}},
                                           Placement{"Left",
                                                     "<key>orientation</key><string>left</string>",
                                                     QRect(0, 314, 64, 172),
                                                     {64, 0, 0, 0, 314, 485, 0, 0, 0, 0, 0, 0},
                                                     {{8, 322}, {8, 376}, {8, 430}},
                                                     {64, 0, 1216, 800}},
                                           Placement{"Right",
                                                     "<key>orientation</key><string>right</string>",
                                                     QRect(1216, 314, 64, 172),
                                                     {0, 64, 0, 0, 0, 0, 314, 485, 0, 0, 0, 0},
                                                     {{1224, 322}, {1224, 376}, {1224, 430}},
                                                     {0, 0, 1216, 800}},
                                           Placement{"AutohideBottom",
                                                     "<key>autohide</key><true/>",
                                                     QRect(554, 796, 172, 4),
                                                     {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 554, 725},
                                                     {{562, 744}, {616, 744}, {670, 744}},
                                                     {0, 0, 1280, 796}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DockWindow, OtherProgramsSeeTheScreenLessTheStrip) {
    writeThreeTiles();
    startDock();
    // The whole screen comes first, then the available part: 800 - 64 = 736 high. Once the Dock
    // has stopped, both are the same again.
    EXPECT_EQ(probe(), QStringLiteral("0 0 1280 800 0 0 1280 736\n"));
    stopDock();
    EXPECT_EQ(probe(), QStringLiteral("0 0 1280 800 0 0 1280 800\n"));
}

TEST_F(DockWindow, UnderAWindowManagerItComputesTheWorkAreaFromTheStrut) {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "openbox is not installed";
    helper.setProcessEnvironment(thirdPartyEnvironment(env));
    // It says why it ends on its standard output.
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(helper.waitForStarted(5000));
    // Openbox publishes the work area once it has started.
    ASSERT_TRUE(waitFor([&] {
        // Waiting for the full 1280 × 800 before the Dock starts proves that the later 736 comes
        // from the Dock's strut. A window manager publishes four values per desktop, so mid(0, 4)
        // takes the first desktop's.
        return view->hasProperty(view->root(), "_NET_SUPPORTING_WM_CHECK") &&
               view->cardinals(view->root(), "_NET_WORKAREA").mid(0, 4) ==
                   QList<uint32_t>{0, 0, 1280, 800};
    }));
    writeThreeTiles();
    dock.setProcessEnvironment(env);
    dock.start(kDock, {});
    ASSERT_TRUE(dock.waitForStarted(5000));
    // Waits for the work area and not for the Dock's window, since the window manager needs time
    // to read the strut and publish the new area.
    EXPECT_TRUE(waitFor([&] {
        return view->cardinals(view->root(), "_NET_WORKAREA").mid(0, 4) ==
               QList<uint32_t>{0, 0, 1280, 736};
    })) << view->cardinals(view->root(), "_NET_WORKAREA").value(3);
    EXPECT_EQ(probe(), QStringLiteral("0 0 1280 800 0 0 1280 736\n"));
    stopDock();
    // The window manager's work area is its own: the Dock leaves it in place.
    EXPECT_TRUE(view->hasProperty(view->root(), "_NET_WORKAREA"));
    EXPECT_TRUE(stillRunning(helper)) << "openbox ended: " << helper.readAll().toStdString();
}

// The processes whose parent is `pid`, as "pid:state" from /proc.
QStringList childrenOf(qint64 pid) {
    // Lists zombies too, because an ended process keeps its /proc entry until its parent reaps it.
    // An empty list therefore means that the children have ended and were reaped.
    QStringList children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // Passes over folders without such a file, and processes that went away after the listing
        // was made.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold spaces, so the fields after its ")".
        const QByteArray line = stat.readAll();
        // For "42 (my app) S 7 …" the text from two places after the last ")" is "S 7 …", so field
        // 0 is the state and field 1 the parent.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children.append(entry + QLatin1Char(':') + QString::fromLatin1(fields[0]));
    }
    return children;
}

TEST_F(DockWindow, AClickStartsTheBundleWithNoArguments) {
    writeThreeTiles();
    const uint32_t window = startDock();
    click(centreOf(window, bundle("B")));
    const QString record = home.file(QStringLiteral("B.txt"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(record); }));
    // The record holds the working folder, which is the bundle itself, and then the argument count
    // 0 with no argument lines after it.
    EXPECT_EQ(QString::fromUtf8(readAll(record)), bundle("B") + QStringLiteral("\n0\n"));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("A.txt"))));
    // The bundle's process, once it has ended, is reaped: no zombie stays behind the Dock.
    EXPECT_TRUE(waitFor([&] { return childrenOf(dock.processId()).isEmpty(); }))
        << childrenOf(dock.processId()).join(u' ').toStdString();
}

TEST_F(DockWindow, FilesDroppedOnATileStartItWithTheirPathsInOrder) {
    writeThreeTiles();
    const uint32_t window = startDock();
    // The first path sorts after the second, so a Dock that sorted the files would fail the test.
    // Its space would show up as a third argument if the path were split on the way.
    const QString first = home.file(QStringLiteral("Docs/second name.txt"));
    const QString second = home.file(QStringLiteral("Docs/a.txt"));
    writeAll(first, "1");
    writeAll(second, "2");
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(CORVELLA_DRAG_SOURCE), {first, second});
    // The source has to have written its first output and shown its window before the press, or
    // the button would go down with nothing there to drag.
    ASSERT_TRUE(helper.waitForReadyRead(10000));
    ASSERT_TRUE(waitFor([&] { return view->windowOf(helper.processId()).has_value(); }));

    const QPoint target = centreOf(window, bundle("C"));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("150")});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // Qt starts a drag only after the pointer has moved some way, and follows it step by step.
    for (int step = 1; step <= 20; ++step) {
        // Multiplies before dividing, so step 20 lands exactly on the target. With tile C's centre
        // at (694, 768), the first step goes to (177, 181).
        const QPoint at = QPoint(150, 150) + (target - QPoint(150, 150)) * step / 20;
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QThread::msleep(30);
    }
    // Releasing the button over the tile is the drop; before this the bundle has no reason to
    // start.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});

    const QString record = home.file(QStringLiteral("C.txt"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(record); }))
        << helper.readAllStandardOutput().toStdString();
    EXPECT_EQ(QString::fromUtf8(readAll(record)), bundle("C") + QStringLiteral("\n2\n") + first +
                                                      QLatin1Char('\n') + second +
                                                      QLatin1Char('\n'));
}

TEST_F(DockWindow, TheTileUnderThePointerGrowsAndTheStripStaysAtRest) {
    writeThreeTiles("<key>magnification</key><true/><key>largesize</key><integer>96</integer>");
    const uint32_t window = startDock();
    // Read before the pointer moves, to compare with the strut while the Dock is magnified. If the
    // strut grew too, other windows would be resized whenever the pointer crossed the Dock.
    const QList<uint32_t> strut = view->cardinals(window, "_NET_WM_STRUT_PARTIAL");
    EXPECT_EQ(view->geometry(window).height(), 64);
    const QPoint over = centreOf(window, bundle("B"));
    xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y())});
    // Grown: the largest tile plus the shelf's padding.
    EXPECT_TRUE(waitFor([&] { return view->geometry(window).height() == 96 + 16; }))
        << view->geometry(window).height();
    EXPECT_EQ(view->cardinals(window, "_NET_WM_STRUT_PARTIAL"), strut);
    // Far from the Dock, so the tiles shrink again. The height is back at 48 + 16 = 64, and the
    // full geometry then shows that the width and position returned too.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")});
    EXPECT_TRUE(waitFor([&] { return view->geometry(window).height() == 64; }));
    EXPECT_EQ(view->geometry(window), QRect(554, 736, 172, 64));
}

TEST_F(DockWindow, AHiddenDockShowsWhenThePointerReachesItsStrip) {
    writeThreeTiles("<key>autohide</key><true/>");
    const uint32_t window = startDock();
    EXPECT_EQ(view->geometry(window), QRect(554, 796, 172, 4));
    // 799 is the last row of the screen, inside the 4-pixel strip that starts at 796, and 640 lies
    // within the Dock's span of 554 to 725.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("799")});
    EXPECT_TRUE(waitFor([&] { return view->geometry(window) == QRect(554, 736, 172, 64); }))
        << view->geometry(window).height();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("300")});
    EXPECT_TRUE(waitFor([&] { return view->geometry(window) == QRect(554, 796, 172, 4); }));
    // The reserved strip is still 4 pixels after the Dock was shown and hidden again.
    EXPECT_EQ(view->cardinals(window, "_NET_WM_STRUT"), (QList<uint32_t>{0, 0, 0, 4}));
}

// Bundles whose executable would lead out of Contents/MacOS: clicking them starts nothing.
struct Escape {
    const char* name;
    // Makes the bundle at the path, with an executable outside it that writes `marker`.
    std::function<void(const QString& bundle, const QString& outside)> make;
    // The end of the message expected from the Dock. "$OUTSIDE" is replaced by the path of the
    // outside script, which is known only once the test has its home.
    const char* reason;
};

void infoPlist(const QString& bundle, const QString& executable) {
    // The name is escaped so that characters such as "&" or "<" in a path keep the XML well
    // formed.
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
             "<string>" +
                 executable.toHtmlEscaped().toUtf8() + "</string></dict></plist>");
}

class DockEscape : public DockWindow, public ::testing::WithParamInterface<Escape> {};

TEST_P(DockEscape, StartsNothing) {
    const QString marker = home.file(QStringLiteral("escaped.txt"));
    const QString outside = home.file(QStringLiteral("outside/evil"));
    // Running this script in any way creates the marker, so the marker's absence shows that it was
    // not started.
    writeScript(outside, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    const QString evil = home.file(QStringLiteral("Apps/Evil.app"));
    // Made before the case's own step, so that a case can put a file or link into the folder or
    // replace it.
    QDir().mkpath(evil + QStringLiteral("/Contents/MacOS"));
    GetParam().make(evil, outside);
    // A good tile after it: once that one has started, the first click has been handled.
    const QString good =
        makeRecordingBundle(home.file(QStringLiteral("Apps")), QStringLiteral("Good"),
                            home.file(QStringLiteral("good.txt")));
    writeAll(prefsFile(home),
             prefs(fileTile(QUrl::fromLocalFile(evil).toString(), QStringLiteral("Evil")) +
                   fileTile(QUrl::fromLocalFile(good).toString(), QStringLiteral("Good"))));
    const uint32_t window = startDock();
    // The order of the two clicks matters: the good bundle's record is the sign that the Dock is
    // past the refused one. Without it, a missing marker could just mean that the Dock had not got
    // to the click yet.
    click(centreOf(window, evil));
    click(centreOf(window, good));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(home.file(QStringLiteral("good.txt"))); }));
    stopDock();
    EXPECT_FALSE(QFileInfo::exists(marker));
    // Read after the Dock has ended, so the output is complete. It is compared as a whole: one
    // refusal, and no message about the good bundle.
    EXPECT_EQ(QString::fromUtf8(dock.readAllStandardError()),
              QStringLiteral("Dock: not starting %1: %2\n")
                  .arg(evil, QString::fromUtf8(GetParam().reason)
                                 .replace(QStringLiteral("$OUTSIDE"), outside)));
}

// The first three cases are refused for the name itself. The other three have a plain file name
// and are refused for what it leads to on disk.
INSTANTIATE_TEST_SUITE_P(
    Bundles, DockEscape,
    ::testing::Values(
        Escape{"UpAndOut",
               [](const QString& bundle, const QString& outside) {
                   // From Contents/MacOS this path leads to the bundle's own top folder, where the
                   // next line puts a copy of the script. The target exists, so the refusal cannot
                   // come from a missing file.
                   infoPlist(bundle, QStringLiteral("../../evil"));
                   QFile::copy(outside, bundle + QStringLiteral("/evil"));
               },
               "CFBundleExecutable \"../../evil\" is not a file name"},
        Escape{"AbsolutePath",
               [](const QString& bundle, const QString& outside) { infoPlist(bundle, outside); },
               "CFBundleExecutable \"$OUTSIDE\" is not a file name"},
        Escape{
            "DotDot",
            [](const QString& bundle, const QString&) { infoPlist(bundle, QStringLiteral("..")); },
            "CFBundleExecutable \"..\" is not a file name"},
        Escape{"LinkOut",
               [](const QString& bundle, const QString& outside) {
                   // "run" is a plain name and passes the name check; following the link is what
                   // reveals that the file lies outside.
                   infoPlist(bundle, QStringLiteral("run"));
                   QFile::link(outside, bundle + QStringLiteral("/Contents/MacOS/run"));
               },
               "Contents/MacOS/run leads out of Contents/MacOS"},
        Escape{"MacOSFolderLinkedOut",
               [](const QString& bundle, const QString& outside) {
                   infoPlist(bundle, QStringLiteral("evil"));
                   // rmdir removes only an empty folder, which it still is here, and the link
                   // needs its place.
                   QDir(bundle + QStringLiteral("/Contents")).rmdir(QStringLiteral("MacOS"));
                   // Links to the folder that holds the script, so Contents/MacOS/evil does exist
                   // when the link is followed.
                   QFile::link(QFileInfo(outside).absolutePath(),
                               bundle + QStringLiteral("/Contents/MacOS"));
               },
               "Contents/MacOS is missing or lies outside the bundle"},
        Escape{"NotExecutable",
               [](const QString& bundle, const QString&) {
                   infoPlist(bundle, QStringLiteral("run"));
                   // Written with writeAll and not writeScript, so the file is in the right place
                   // but is not made executable.
                   writeAll(bundle + QStringLiteral("/Contents/MacOS/run"), "#!/bin/sh\n");
               },
               "Contents/MacOS/run is no executable file"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

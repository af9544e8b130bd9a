// The built launcher program in real launcher bundles, with a recording program registered as
// the handler of the "corvella" scheme, under a private X server.
#include "DockEvents.h"
#include "XvfbServer.h"

#include "platform/InstanceChannel.h"
#include "platform/LaunchServices.h"
#include "platform/Plist.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include "launcher/Printers.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// Starts copies of the launcher executable as child processes and checks the URL each one sends,
// its exit code and its standard error. A test lays out a bundle in a temporary home, runs it with
// an environment built for the child, and then polls a text file that the URL recorder writes. The
// X server is shared by a whole test suite, while the home, the X connection and the list of child
// processes belong to one test. The recorder is registered before the launcher starts where a URL
// should be sent at once, and after the alert shows where the launcher has to find no handler
// first. Derived fixtures add a second X server, synthetic key and mouse events or a missing
// display, and the last test reads the launcher's ELF sections without running it.
constexpr int kScreenWidth = 1280;
// The expected y values depend on this height, because X11 counts from the top and the URLs count
// from the bottom: a pointer at 3 is reported as 800 - 3 = 797, and one at 700 as 100. The x value
// passes through unchanged, so the width does not enter into it.
constexpr int kScreenHeight = 800;
// The expected URLs below spell this value out as literal text, and so does the deeply nested
// plist, so a change here has to be made there as well.
const char* const kGroupID = "3fa85f64";
// Expected in full, final newline included, on standard error when there is no display. Its first
// line is also the window title that findAlert() compares against, so the two texts have to change
// together.
const QByteArray kAlertText =
    "Corvella isn't installed\n"
    "This Dock icon belongs to Corvella. Put Corvella back in your Applications folder, or remove "
    "this icon from the Dock.\n";

// The body is inserted as it stands, without escaping, so callers pass finished key and value
// elements. A value containing "&" or "<" would have to be escaped by the caller.
QByteArray xmlPlist(const QByteArray& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           dictBody + "</dict>\n</plist>\n";
}

// The Info.plist the launcher writer gives a group's launcher or the + button.
QByteArray launcherInfo(const QByteArray& action, const QByteArray& groupID) {
    // An empty groupID stands for the + button: the identifier then ends in "newgroup" and the
    // CVGroupID key is left out altogether. With "3fa85f64" the identifier ends in
    // "group.3fa85f64" and the key is present.
    QByteArray body = "\t<key>CFBundleExecutable</key>\n\t<string>CorvellaLauncher</string>\n"
                      "\t<key>CFBundleIdentifier</key>\n\t<string>com.qorm.corvella." +
                      (groupID.isEmpty() ? QByteArray("newgroup") : "group." + groupID) +
                      "</string>\n"
                      "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
                      "\t<key>LSUIElement</key>\n\t<true/>\n"
                      "\t<key>CVAction</key>\n\t<string>" +
                      action +
                      "</string>\n"
                      "\t<key>CVLauncherVersion</key>\n\t<integer>2</integer>\n";
    if (!groupID.isEmpty())
        body += "\t<key>CVGroupID</key>\n\t<string>" + groupID + "</string>\n";
    return xmlPlist(body);
}

QByteArray binaryGroupInfo() {
    Plist dict = Plist::dictionary();
    PlistNode::setMember(dict.get(), "CVGroupID", Plist::string(QString::fromLatin1(kGroupID)));
    PlistNode::setMember(dict.get(), "CVAction", Plist::string(QStringLiteral("new")));
    return dict.toBinary();
}

// The exit code stays -1 for a process that did not exit normally, so a launcher ended by a signal
// can't be mistaken for one that returned 0 or 1.
struct Outcome {
    int exitCode = -1;
    QByteArray standardError;
};

class LauncherProgram : public ::testing::Test {
  protected:
    // GoogleTest calls this once for each suite, and each derived fixture is a suite of its own.
    // They all use the same static pointer, so a server is started for a suite and stopped by
    // TearDownTestSuite() before the next suite sets up its own.
    static void SetUpTestSuite() {
        xvfb = std::make_unique<XvfbServer>(kScreenWidth, kScreenHeight);
    }
    static void TearDownTestSuite() { xvfb.reset(); }

    void SetUp() override {
        ASSERT_TRUE(xvfb->running()) << "Xvfb did not start";
        // Set in this process rather than on one child, because environment() copies the current
        // variables for every launcher and LaunchServices is also called from here. The
        // system-wide configuration of the machine running the tests then can't supply a handler
        // for the scheme.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.file(QStringLiteral(".system-config"))));
        qunsetenv("XDG_CURRENT_DESKTOP");
        display = XOpenDisplay(xvfb->display().toLocal8Bit().constData());
        ASSERT_NE(display, nullptr);
        // The start position behind the "x=812&y=797" in most expected URLs. Tests that need
        // another position move the pointer again after this.
        movePointer(812, 3);
    }

    void TearDown() override {
        // Launchers can still be running here, for example one whose alert was not dismissed
        // because an assertion or a skip ended the test early. They are killed and waited for
        // while the temporary home still exists, since members are destroyed after TearDown().
        for (QProcess* process : processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
        if (display)
            XCloseDisplay(display);
    }

    void movePointer(int x, int y) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        // XSync waits until the server has carried out the warp. The launcher asks for the pointer
        // over a connection of its own, so with the request still in this client's buffer it could
        // read the old position.
        XSync(display, False);
    }

    // A launcher bundle as the launcher writer lays it out; no Info.plist when `info` is empty.
    QString makeLauncher(const QString& name, const QByteArray& info) {
        const QString bundle = home.file(QStringLiteral("Applications/Corvella/Groups/") + name);
        EXPECT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
        if (!info.isEmpty())
            writeAll(bundle + QStringLiteral("/Contents/Info.plist"), info);
        writeAll(bundle + QStringLiteral("/Contents/PkgInfo"), "APPL????");
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher");
        // QFile::copy does not overwrite, so a bundle name can be used once per test. The copy is
        // a real file inside the bundle, and the launcher therefore runs from the path where its
        // own Info.plist lies.
        EXPECT_TRUE(QFile::copy(QStringLiteral(CORVELLA_LAUNCHER), executable));
        // The copied permission bits are kept and the owner's execute bit is added, without which
        // the process could not be started.
        QFile::setPermissions(executable, QFile::permissions(executable) | QFile::ExeOwner);
        return bundle;
    }

    // Registers a bundle whose program records the URLs it is started with, as the handler of
    // the "corvella" scheme, the way the main program registers itself.
    void registerRecorder() {
        const QString bundle = home.file(QStringLiteral("Recorder.app"));
        writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
                 xmlPlist("<key>CFBundleIdentifier</key><string>com.qorm.corvella</string>"
                          "<key>CFBundleExecutable</key><string>Recorder</string>"
                          "<key>CFBundleURLTypes</key><array><dict>"
                          "<key>CFBundleURLSchemes</key><array><string>corvella</string></array>"
                          "</dict></array>"));
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/Recorder");
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVELLA_URL_RECORDER), executable));
        // The bundle is complete, plist and executable both, before it is registered. The lookup
        // that follows makes a failed registration show up here and not later as a URL that does
        // not arrive.
        LaunchServices::registerBundle(bundle);
        ASSERT_TRUE(LaunchServices::handlerForScheme(QStringLiteral("corvella")));
    }

    // An empty optional means that the child has no DISPLAY at all. The variable is removed first
    // for that reason: otherwise the child would inherit the display of the session running the
    // tests. The record file's path is passed on the same way, through the launcher to the
    // recorder it starts.
    QProcessEnvironment environment(const std::optional<QString>& displayName) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        if (displayName)
            env.insert(QStringLiteral("DISPLAY"), *displayName);
        env.insert(QStringLiteral("CORVELLA_RECORD_FILE"), recordFile());
        return env;
    }

    // Starts the bundle's launcher as the Dock does: no arguments for a click, files to drop.
    QProcess* start(const QString& bundle, const QStringList& files = {},
                    const std::optional<QString>& displayName = xvfb->display()) {
        // The process is added to the list before it starts, so TearDown() deletes it even if
        // starting fails. Callers get a pointer they may use until the end of the test but must
        // not delete.
        auto* process = new QProcess;
        processes.push_back(process);
        process->setProcessEnvironment(environment(displayName));
        process->start(bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), files);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Runs the launcher while this process serves its event loop (and so a channel in it).
    Outcome runServing(const QString& bundle, const QStringList& files = {}) {
        QProcess* process = start(bundle, files);
        // QProcess's blocking wait does not run this thread's event loop, so an InstanceChannel
        // living here could not accept the launcher's connection during a single long wait. The
        // loop alternates 5 ms of event handling with 5 ms of waiting, for ten seconds at most.
        QDeadlineTimer deadline(10000);
        while (process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            process->waitForFinished(5);
        }
        EXPECT_EQ(process->state(), QProcess::NotRunning) << "the launcher did not end";
        return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                process->readAllStandardError()};
    }

    // Blocks until the launcher ends, without serving events in this process, so it suits tests in
    // which the receiver is another process. The default display is evaluated at each call, which
    // is why it can name a server that is started only in SetUpTestSuite().
    Outcome run(const QString& bundle, const QStringList& files = {},
                const std::optional<QString>& displayName = xvfb->display()) {
        QProcess* process = start(bundle, files, displayName);
        EXPECT_TRUE(process->waitForFinished(10000)) << "the launcher did not end";
        return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                process->readAllStandardError()};
    }

    QString recordFile() const { return home.file(QStringLiteral("received.txt")); }

    // Another user's program at the socket (see ForeignPeer.cpp).
    QProcess* startForeignPeer(const QString& mode, const QString& socket) {
        auto* process = new QProcess;
        processes.push_back(process);
        process->start(QStringLiteral(CORVELLA_FOREIGN_PEER), {mode, socket});
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    // Exit code 77 is how the peer reports that it could not take on another user's id. The state
    // is checked first because exitCode() means nothing while the process is still running.
    static bool cannotBeAnotherUser(QProcess* peer) {
        return peer->state() == QProcess::NotRunning && peer->exitCode() == 77;
    }

    // The URLs the handler has received, once there are `count` of them (or the wait is over).
    QStringList records(int count, int timeoutMs = 5000) const {
        QDeadlineTimer deadline(timeoutMs);
        QStringList lines;
        // The file is read anew in each round, and a file that doesn't exist yet has to count as
        // no lines. More lines than asked for are returned too, so comparing the result with a
        // one-element list also catches a second URL that has already been written. When the time
        // runs out the caller gets what is there, and its own expectation reports the difference.
        do {
            lines = QString::fromUtf8(readAll(recordFile()))
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.size() >= count)
                break;
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return lines;
    }

    // The alert's window, found by its title among the top-level windows; 0 when none shows.
    Window findAlert(int timeoutMs = 5000) const {
        QDeadlineTimer deadline(timeoutMs);
        // The body runs before the deadline is checked, so a timeout of 0 still gives exactly one
        // look. That is how a test asks whether the alert is gone without waiting for it.
        do {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            // Looks at the direct children of the root window only. A match needs both the exact
            // title and the viewable state, so a window that has been created but not yet mapped
            // is passed over and found in a later round.
            if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
                           &count)) {
                for (unsigned int i = 0; i < count && !found; ++i) {
                    char* name = nullptr;
                    XWindowAttributes attributes;
                    if (XFetchName(display, children[i], &name) && name &&
                        QByteArray(name) == "Corvella isn't installed" &&
                        XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                    // XFetchName and XQueryTree return memory that belongs to the caller. The name
                    // is released whether or not the window matched, and the list of children once
                    // per round.
                    if (name)
                        XFree(name);
                }
                if (children)
                    XFree(children);
            }
            if (found)
                return found;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return 0;
    }

    // Static because it outlives the single tests. The other members are created anew for each
    // test, so no registration, record file or X connection carries over to the next one.
    static std::unique_ptr<XvfbServer> xvfb;
    TempHome home;
    Display* display = nullptr;
    std::vector<QProcess*> processes;
};

std::unique_ptr<XvfbServer> LauncherProgram::xvfb;

// What one start of a launcher sends, by bundle and event. The pointer is at X11 (812, 3) on
// an 800-point-high screen, so the launcher reports (812, 797).
struct SendCase {
    const char* name;
    QByteArray info; // empty: the bundle has no Info.plist
    QStringList files;
    const char* url;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const SendCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class LauncherSends : public LauncherProgram, public ::testing::WithParamInterface<SendCase> {};

// The launcher has ended when run() returns, but the recorder is a separate process and may not
// have written yet, so the URL is awaited with records(). Standard error has to stay empty, which
// means that an unusable Info.plist is passed over without a message.
TEST_P(LauncherSends, OneUrlToTheHandler) {
    registerRecorder();
    const QString bundle = makeLauncher(QStringLiteral("Video.app"), GetParam().info);
    const Outcome result = run(bundle, GetParam().files);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, QByteArray());
    EXPECT_EQ(records(1), QStringList(QString::fromUtf8(GetParam().url)));
}

// The cases fix how action, group and files combine. Dropping files turns "show" into "add", while
// "new" stays "new" and gains the paths. An unknown action is treated as "show" or "add" but loses
// the group parameter entirely, even though the plist has a group. A missing or unusable plist
// keeps the parameter with nothing after it: "group=".
INSTANTIATE_TEST_SUITE_P(
    LauncherProgramTest, LauncherSends,
    ::testing::Values(
        SendCase{"GroupClick",
                 launcherInfo("show", kGroupID),
                 {},
                 "corvella://show?x=812&y=797&group=3fa85f64"},
        SendCase{"PlusClick", launcherInfo("new", {}), {}, "corvella://new?x=812&y=797"},
        SendCase{"OtherActionClick",
                 launcherInfo("frobnicate", kGroupID),
                 {},
                 "corvella://show?x=812&y=797"},
        SendCase{"GroupDropOfThreeApps",
                 launcherInfo("show", kGroupID),
                 {QStringLiteral("/Applications/Safari.app"),
                  QStringLiteral("/Applications/Mail.app"),
                  QStringLiteral("/System/Applications/Notes.app")},
                 "corvella://add?x=812&y=797&group=3fa85f64&path=%2FApplications%2FSafari.app"
                 "&path=%2FApplications%2FMail.app&path=%2FSystem%2FApplications%2FNotes.app"},
        SendCase{
            "PlusDrop",
            launcherInfo("new", {}),
            {QStringLiteral("/Applications/Safari.app"), QStringLiteral("/Applications/Mail.app")},
            "corvella://new?x=812&y=797&path=%2FApplications%2FSafari.app"
            "&path=%2FApplications%2FMail.app"},
        SendCase{"OtherActionDrop",
                 launcherInfo("frobnicate", kGroupID),
                 {QStringLiteral("/A.app")},
                 "corvella://add?x=812&y=797&path=%2FA.app"},
        SendCase{"MissingInfoPlist", {}, {}, "corvella://show?x=812&y=797&group="},
        SendCase{"ForeignInfoPlist",
                 xmlPlist("<key>CFBundleIdentifier</key><string>com.apple.Safari</string>"),
                 {},
                 "corvella://show?x=812&y=797&group="},
        SendCase{"BinaryInfoPlist", binaryGroupInfo(), {}, "corvella://show?x=812&y=797&group="},
        SendCase{"DamagedInfoPlist",
                 "<?xml version=\"1.0\"?><plist><dict><key>CVGroupID</key><string>3fa8",
                 {},
                 "corvella://show?x=812&y=797&group="},
        SendCase{"KeysOfOtherTypes",
                 xmlPlist("<key>CVGroupID</key><integer>7</integer><key>CVAction</key><true/>"),
                 {},
                 "corvella://show?x=812&y=797&group="}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// With the main program running, every event goes straight to its socket and no handler is
// started.
class LauncherDelivers : public LauncherProgram, public ::testing::WithParamInterface<SendCase> {};

TEST_P(LauncherDelivers, OneUrlToTheRunningProgram) {
    // The recorder is registered although it should not run. If the launcher fell back to the
    // handler, the record file would appear, and its absence at the end is the proof that the
    // socket was used.
    registerRecorder();
    InstanceChannel channel;
    QStringList received;
    // Connected before listen(), so that no URL can arrive without being collected. The slot runs
    // inside processEvents() in runServing(), on this same thread.
    QObject::connect(&channel, &InstanceChannel::urlReceived,
                     [&](const QString& url) { received.append(url); });
    ASSERT_TRUE(channel.listen());
    const QString bundle = makeLauncher(QStringLiteral("Video.app"), GetParam().info);
    const Outcome result = runServing(bundle, GetParam().files);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, QByteArray());
    EXPECT_EQ(received, QStringList(QString::fromUtf8(GetParam().url)));
    EXPECT_FALSE(QFile::exists(recordFile()));
}

// The second case shows the encoding on the socket path: the space becomes %20, "Ü" its two UTF-8
// bytes %C3%9C, and "&" and "=" become %26 and %3D. Those two would otherwise look like the
// separators of the query.
INSTANTIATE_TEST_SUITE_P(
    LauncherProgramTest, LauncherDelivers,
    ::testing::Values(SendCase{"GroupClick",
                               launcherInfo("show", kGroupID),
                               {},
                               "corvella://show?x=812&y=797&group=3fa85f64"},
                      SendCase{"PlusDrop",
                               launcherInfo("new", {}),
                               {QStringLiteral("/Apps/A B.app"), QStringLiteral("/Apps/Ü&=.app")},
                               "corvella://new?x=812&y=797&path=%2FApps%2FA%20B.app"
                               "&path=%2FApps%2F%C3%9C%26%3D.app"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The socket file of a main program that was killed answers nothing: the handler is started.
TEST_F(LauncherProgram, StaleSocketStartsTheHandler) {
    registerRecorder();
    {
        // The channel lives only in this block, so it is closed before the same path is used
        // again. bind() fails if a file already exists there, which means the assertion below also
        // shows that the channel removed its own.
        InstanceChannel channel;
        ASSERT_TRUE(channel.listen());
    }
    const std::optional<QString> socket = InstanceChannel::socketPath();
    ASSERT_TRUE(socket);
    // Binding creates the socket file, and closing the descriptor does not remove it. As nobody
    // listens on it, a connection attempt is refused, which is the state a killed program leaves
    // behind.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, QFile::encodeName(*socket).constData());
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    EXPECT_EQ(run(bundle).exitCode, 0);
    EXPECT_EQ(records(1),
              QStringList(QStringLiteral("corvella://show?x=812&y=797&group=3fa85f64")));
}

// A click on a server whose screens xrandr has set up, at a pointer position in X11 root-window
// coordinates. Xvfb has one output and one CRTC; screens of different heights side by side are
// RandR 1.5 monitors, which are what Qt's xcb plugin makes its screens of on such a server.
struct ScreensCase {
    // The root is the size of the whole X screen and the pointer is given within it, while the
    // expected y comes from the height of one monitor. The two therefore differ in most cases, and
    // y can even be negative.
    const char* name;
    QSize root;
    const char* serverArguments; // more options for Xvfb, separated by spaces
    // The arguments of each xrandr run, in order; "*" before a monitor's name makes it primary.
    std::vector<const char*> xrandr;
    QPoint pointer;
    const char* url;
    // What the main program reads on the same server; empty where Qt's answer is not the model.
    QByteArray mainProgram;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const ScreensCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class LauncherOnScreens : public LauncherProgram,
                          public ::testing::WithParamInterface<ScreensCase> {
  protected:
    void SetUp() override {
        // The suite's own server is still set up and keeps running, but the launchers of this
        // fixture are pointed at the second one. That one is started per test because every case
        // changes its monitors or its options.
        LauncherProgram::SetUp();
        server = std::make_unique<XvfbServer>(GetParam().root.width(), GetParam().root.height(),
                                              words(GetParam().serverArguments));
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        // Held open to the end: the server resets, monitors and all, when its last client leaves.
        serverDisplay = XOpenDisplay(server->display().toLocal8Bit().constData());
        ASSERT_NE(serverDisplay, nullptr);
        // Each string is one xrandr process, run to its end before the next, because later ones
        // build on earlier ones: a mode has to be created before it can be added to the output,
        // and added before it can be selected. A failing run ends the set-up and the test body is
        // not entered.
        for (const char* run : GetParam().xrandr) {
            const QStringList arguments = words(run);
            QProcess xrandr;
            xrandr.setProcessEnvironment(environment(server->display()));
            xrandr.start(QStringLiteral("xrandr"), arguments);
            ASSERT_TRUE(xrandr.waitForFinished(10000)) << "xrandr did not run";
            ASSERT_EQ(xrandr.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString()
                                            << ": " << xrandr.readAllStandardError().toStdString();
        }
        XWarpPointer(serverDisplay, None, DefaultRootWindow(serverDisplay), 0, 0, 0, 0,
                     GetParam().pointer.x(), GetParam().pointer.y());
        XSync(serverDisplay, False);
    }

    void TearDown() override {
        // This connection is closed while its server is still alive, since the server member is
        // destroyed only after TearDown() has returned. The null check covers a set-up that
        // stopped before the connection was made.
        if (serverDisplay)
            XCloseDisplay(serverDisplay);
        LauncherProgram::TearDown();
    }

    // Splits at single spaces and drops empty parts, so no argument can itself contain a space and
    // a doubled space does no harm.
    static QStringList words(const char* text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    // The pointer as the main program converts it, "x y" in points.
    QByteArray mainProgramPointer() const {
        QProcess program;
        program.setProcessEnvironment(environment(server->display()));
        program.start(QStringLiteral(CORVELLA_MAIN_POINTER));
        EXPECT_TRUE(program.waitForFinished(10000)) << "the main program's pointer did not come";
        return program.readAllStandardOutput().trimmed();
    }

    std::unique_ptr<XvfbServer> server;
    Display* serverDisplay = nullptr;
};

// The launcher's URL is checked against a fixed number, and then a second program's answer on the
// same server against its own number. Both are written out in each case, so a failure tells which
// of the two converts differently.
TEST_P(LauncherOnScreens, ClickConvertsWithThePrimaryScreensHeight) {
    registerRecorder();
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    EXPECT_EQ(run(bundle, {}, server->display()).exitCode, 0);
    EXPECT_EQ(records(1), QStringList(QString::fromUtf8(GetParam().url)));
    if (!GetParam().mainProgram.isEmpty()) {
        EXPECT_EQ(mainProgramPointer(), GetParam().mainProgram);
    }
}

// Each case picks sizes that tell the candidates apart. In the first, the primary monitor's 800
// gives 800 - 900 = -100, while the taller monitor or the root, both 1024 high, would give 124. In
// the second, the first monitor's 700 gives 697, although the pointer is on the other one. The
// small mode is 1024 by 600 inside a root of 1280 by 800, hence 600 - 3 = 597.
INSTANTIATE_TEST_SUITE_P(
    LauncherProgramTest, LauncherOnScreens,
    ::testing::Values(
        // The pointer on the taller screen, below the primary one's height.
        ScreensCase{"PrimaryMonitorBesideATallerOne",
                    {2560, 1024},
                    "",
                    {"--setmonitor Tall 1280/339x1024/271+0+0 screen",
                     "--setmonitor *Short 1280/339x800/212+1280+0 none"},
                    {300, 900},
                    "corvella://show?x=300&y=-100&group=3fa85f64",
                    "300 -100"},
        ScreensCase{"FirstMonitorWhenNoneIsPrimary",
                    {2560, 1024},
                    "",
                    {"--setmonitor Short 1280/339x700/185+0+0 screen",
                     "--setmonitor Tall 1280/339x1024/271+1280+0 none"},
                    {1500, 3},
                    "corvella://show?x=1500&y=697&group=3fa85f64",
                    "1500 697"},
        // Qt counts the monitor showing the primary output as primary too, and keeps the last.
        ScreensCase{"MonitorOfThePrimaryOutputAfterAMarkedOne",
                    {2560, 1024},
                    "",
                    {"--output screen --primary", "--setmonitor *Tall 1280/339x1024/271+0+0 none",
                     "--setmonitor Short 1280/339x650/172+1280+0 screen"},
                    {1500, 3},
                    "corvella://show?x=1500&y=647&group=3fa85f64",
                    "1500 647"},
        ScreensCase{"PrimaryOutputSmallerThanTheRoot",
                    {1280, 800},
                    "",
                    {"--newmode small 49 1024 1072 1168 1312 600 603 613 624",
                     "--addmode screen small",
                     "--fb 1280x800 --output screen --mode small --primary"},
                    {812, 3},
                    "corvella://show?x=812&y=597&group=3fa85f64",
                    "812 597"},
        // No screen shows anything: the root window stands in (Qt makes a screen of no size).
        ScreensCase{"NoActiveScreenTakesTheRoot",
                    {1280, 800},
                    "",
                    {"--fb 1280x800 --output screen --off"},
                    {812, 3},
                    "corvella://show?x=812&y=797&group=3fa85f64",
                    {}},
        ScreensCase{"WithoutRandRTakesTheRoot",
                    {1280, 800},
                    "-extension RANDR",
                    {},
                    {812, 3},
                    "corvella://show?x=812&y=797&group=3fa85f64",
                    "812 797"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The names hold characters that have a meaning in a URL or in its query. "%41%2B%" shows whether
// the text is encoded exactly once: if its percent signs were left alone, decoding would turn
// "%41" into "A". The "+" signs have to stay plus signs and not become spaces. The whole list is
// compared, so the order of the paths counts too.
TEST_F(LauncherProgram, DroppedPathsArriveAsTheSameTexts) {
    registerRecorder();
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    const QStringList paths{QStringLiteral("/Apps/A B.app"),
                            QStringLiteral("/Apps/a&b=c.app"),
                            QStringLiteral("/Apps/#1 & #2.app"),
                            QStringLiteral("/Apps/100%.app"),
                            QStringLiteral("/Apps/%41%2B%.app"),
                            QStringLiteral("/Apps/C++ + Co.app"),
                            QStringLiteral("/Apps/Übersicht ñ 日本.app"),
                            QStringLiteral("/Apps/semi;colon?q.app")};
    ASSERT_EQ(run(bundle, paths).exitCode, 0);
    const QStringList received = records(1);
    ASSERT_EQ(received.size(), 1);

    // Decoded the way the main program reads launcher URLs.
    const QUrl url(received.front());
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.host(), QStringLiteral("add"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("group"), QUrl::FullyDecoded),
              QString::fromLatin1(kGroupID));
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("path"), QUrl::FullyDecoded), paths);
}

TEST_F(LauncherProgram, RelativePathsAreMadeAbsolute) {
    registerRecorder();
    const QString bundle = makeLauncher(QStringLiteral("New Group.app"), launcherInfo("new", {}));
    // No working directory is set for the child, so it inherits the one of this process, and that
    // is what the expected path starts with. The file itself is not created here: the path is made
    // absolute by its text and need not exist.
    QProcess* process = start(bundle, {QStringLiteral("Mail.app")});
    ASSERT_TRUE(process->waitForFinished(10000));
    const QStringList received = records(1);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(QUrlQuery(QUrl(received.front()))
                  .queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded),
              QDir::currentPath() + QStringLiteral("/Mail.app"));
}

// With the main program absent the first launcher shows its alert and stays; a second start of
// the same bundle hands its event over and exits at once, and the first one sends it now that
// the main program is back.
struct HandOverCase {
    const char* name;
    QStringList files;
    const char* url;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const HandOverCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class LauncherHandOver : public LauncherProgram,
                         public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(LauncherHandOver, SecondStartGoesThroughTheRunningLauncher) {
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    // The first launcher has to start before the recorder is registered, because it shows its
    // alert and stays only while there is no handler. Waiting for the alert makes sure it has got
    // that far before the second start.
    QProcess* first = start(bundle);
    ASSERT_NE(findAlert(), 0u) << "the first launcher shows no alert";
    registerRecorder();
    // The move tells the two events apart. The first start happened at (812, 797), while this
    // position is reported as (100, 800 - 700), so "x=100&y=100" proves that the second start's
    // event was sent and not the one the first launcher began with.
    movePointer(100, 700);

    const Outcome second = run(bundle, GetParam().files);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.standardError, QByteArray());

    EXPECT_EQ(records(1), QStringList(QString::fromUtf8(GetParam().url)));
    // Only a hand-over makes the first launcher send, and sending ends it.
    EXPECT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(first->exitCode(), 0);
    // Waits 300 ms for a second URL that should not come. A single entry means that the second
    // launcher did not also send its event itself.
    EXPECT_EQ(records(2, 300).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    LauncherProgramTest, LauncherHandOver,
    ::testing::Values(HandOverCase{"Reclick", {}, "corvella://show?x=100&y=100&group=3fa85f64"},
                      HandOverCase{"DropAgain",
                                   {QStringLiteral("/Applications/Mail.app")},
                                   "corvella://add?x=100&y=100&group=3fa85f64"
                                   "&path=%2FApplications%2FMail.app"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(LauncherProgram, ReclickAfterSendingSendsAgain) {
    registerRecorder();
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    QProcess* first = start(bundle);
    // Waiting for the first URL fixes the order: the second click can't be merged with a first one
    // that has not been sent yet. The final comparison expects exactly two equal URLs, whichever
    // of the two processes sent the second.
    ASSERT_EQ(records(1).size(), 1);
    // Whether the first launcher is still within its quit delay or gone, the click is sent once.
    EXPECT_EQ(run(bundle).exitCode, 0);
    EXPECT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(records(2),
              QStringList({QStringLiteral("corvella://show?x=812&y=797&group=3fa85f64"),
                           QStringLiteral("corvella://show?x=812&y=797&group=3fa85f64")}));
}

// Dismissing the alert that says the main program is missing.
enum class Dismissal { Return, Escape, ClickOnOK };

class LauncherAlert : public LauncherProgram, public ::testing::WithParamInterface<Dismissal> {
  protected:
    void sendKey(Window window, KeySym key) {
        // The event is sent straight to the alert's window, so neither the pointer nor the
        // keyboard focus has to be there. Key events carry a keycode and not a symbol, hence the
        // conversion, and the zeroed structure means that no modifier is held.
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, key);
        event.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &event);
        XFlush(display);
    }
    void sendClick(Window window, int x, int y) {
        // A click is a press followed by a release, each sent with the event mask that fits it.
        // Xlib only queues these requests, so the flush after the loop is needed before the caller
        // blocks in waitForFinished(); otherwise the events could stay in this process.
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow(display);
            event.xbutton.button = Button1;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.same_screen = True;
            XSendEvent(display, window, True,
                       type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush(display);
    }
};

TEST_P(LauncherAlert, ShowsFocusedUntilDismissedAndSendsNothing) {
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    QProcess* launcher = start(bundle);
    const Window alert = findAlert();
    ASSERT_NE(alert, 0u);

    Window focus = 0;
    int revert = 0;
    // A window can be viewable a moment before it receives the focus, so the focus is polled for
    // up to three seconds. If it does not come, the loop ends and the comparison below reports
    // which window had it.
    for (QDeadlineTimer deadline(3000); !deadline.hasExpired(); QThread::msleep(10)) {
        XGetInputFocus(display, &focus, &revert);
        if (focus == alert)
            break;
    }
    EXPECT_EQ(focus, alert);
    // The width is a fixed expectation, but the height is only read, and the click positions below
    // are measured from the bottom and right edges. With a width of 420 the OK click lands at x =
    // 360, 34 pixels above the bottom.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, alert, &attributes));
    EXPECT_EQ(attributes.width, 420);
    // Still there: the alert waits for the user.
    EXPECT_FALSE(launcher->waitForFinished(300));

    switch (GetParam()) {
    case Dismissal::Return:
        sendKey(alert, XK_Return);
        break;
    case Dismissal::Escape:
        sendKey(alert, XK_Escape);
        break;
    case Dismissal::ClickOnOK:
        // A click beside the button does nothing; the OK button sits in the bottom-right corner.
        sendClick(alert, 30, attributes.height - 30);
        // The pause gives the launcher time to react to the first click. Without it, a launcher
        // that closed on any click would pass, because the second click follows at once.
        EXPECT_FALSE(launcher->waitForFinished(300));
        sendClick(alert, attributes.width - 60, attributes.height - 34);
        break;
    }
    ASSERT_TRUE(launcher->waitForFinished(5000)) << "the alert did not close";
    EXPECT_EQ(launcher->exitCode(), 0);
    // One look is enough here: the launcher has ended, and the server closes the windows of a
    // client that has gone.
    EXPECT_EQ(findAlert(0), 0u);
    EXPECT_FALSE(QFile::exists(recordFile()));
}

INSTANTIATE_TEST_SUITE_P(LauncherProgramTest, LauncherAlert,
                         ::testing::Values(Dismissal::Return, Dismissal::Escape,
                                           Dismissal::ClickOnOK),
                         [](const auto& testCase) {
                             // The last enumerator leaves the switch and takes the name after it,
                             // so every path returns a value. A new enumerator needs a case of its
                             // own, since it would otherwise share that name, and GoogleTest does
                             // not accept duplicate names within a suite.
                             switch (testCase.param) {
                             case Dismissal::Return:
                                 return std::string("Return");
                             case Dismissal::Escape:
                                 return std::string("Escape");
                             case Dismissal::ClickOnOK:
                                 break;
                             }
                             return std::string("ClickOnOK");
                         });

// Without any display: DISPLAY unset, or naming a display no server runs.
enum class NoDisplay { Unset, Unreachable };

class LauncherWithoutDisplay : public LauncherProgram,
                               public ::testing::WithParamInterface<NoDisplay> {
  protected:
    // GetParam() works in a static function but only while a test is running, so this is called
    // from the test bodies. For the unreachable display it counts up from 4000 to the first number
    // without a socket file: if X4000 exists and X4001 does not, the result is ":4001".
    static std::optional<QString> displayName() {
        if (GetParam() == NoDisplay::Unset)
            return std::nullopt;
        int number = 4000;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        return QStringLiteral(":%1").arg(number);
    }
};

// With no handler and no display there is no window to wait in, so the launcher has to end by
// itself with code 1, and the alert's text goes to standard error instead. An alert waiting for a
// user would run into the time limit of run().
TEST_P(LauncherWithoutDisplay, MissingHandlerIsReportedOnStandardError) {
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    const Outcome result = run(bundle, {}, displayName());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, kAlertText);
    EXPECT_FALSE(QFile::exists(recordFile()));
}

// Without a server there is no screen height to subtract from, so y is 0 like x. The click is
// still sent and the exit code is 0: a missing display is an error only when there is also no
// handler to send to.
TEST_P(LauncherWithoutDisplay, PointerCountsAsOrigin) {
    registerRecorder();
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    EXPECT_EQ(run(bundle, {}, displayName()).exitCode, 0);
    EXPECT_EQ(records(1), QStringList(QStringLiteral("corvella://show?x=0&y=0&group=3fa85f64")));
}

INSTANTIATE_TEST_SUITE_P(LauncherProgramTest, LauncherWithoutDisplay,
                         ::testing::Values(NoDisplay::Unset, NoDisplay::Unreachable),
                         [](const auto& testCase) {
                             return std::string(testCase.param == NoDisplay::Unset ? "Unset"
                                                                                   : "Unreachable");
                         });

// Info.plist files that would hang or crash a careless reader count as missing: the launcher
// sends "show" with an empty group and ends.
enum class BadInfo { Fifo, PastTheSizeLimit, DeeplyNested };

class LauncherBadInfo : public LauncherProgram, public ::testing::WithParamInterface<BadInfo> {};

TEST_P(LauncherBadInfo, CountsAsMissing) {
    registerRecorder();
    // The bundle is made without a plist so that the test can put its own at that path, and mkfifo
    // needs the name to be free.
    const QString bundle = makeLauncher(QStringLiteral("Video.app"), {});
    const QString info = bundle + QStringLiteral("/Contents/Info.plist");
    const QByteArray groupInfo = launcherInfo("show", kGroupID);
    switch (GetParam()) {
    case BadInfo::Fifo:
        // Opening a FIFO for reading normally blocks until someone opens it for writing, and
        // nobody does here. A launcher that just opened the file would hang and run() would report
        // that it did not end.
        ASSERT_EQ(::mkfifo(QFile::encodeName(info).constData(), 0600), 0);
        break;
    case BadInfo::PastTheSizeLimit:
        // Whitespace after the root element is still a well-formed plist.
        writeAll(info, groupInfo + QByteArray(1024 * 1024 + 1 - groupInfo.size(), ' '));
        break;
    case BadInfo::DeeplyNested:
        // The group comes before the 100,000 nested arrays and is valid on its own. It still must
        // not show up in the URL: the file is rejected as a whole and not used up to the point
        // where it becomes too deep.
        writeAll(info, xmlPlist("<key>CVGroupID</key><string>3fa85f64</string><key>Deep</key>" +
                                QByteArray("<array>").repeated(100000) +
                                QByteArray("</array>").repeated(100000)));
        break;
    }
    const Outcome result = run(bundle);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, QByteArray());
    EXPECT_EQ(records(1), QStringList(QStringLiteral("corvella://show?x=812&y=797&group=")));
}

INSTANTIATE_TEST_SUITE_P(LauncherProgramTest, LauncherBadInfo,
                         ::testing::Values(BadInfo::Fifo, BadInfo::PastTheSizeLimit,
                                           BadInfo::DeeplyNested),
                         [](const auto& testCase) {
                             switch (testCase.param) {
                             case BadInfo::Fifo:
                                 return std::string("Fifo");
                             case BadInfo::PastTheSizeLimit:
                                 return std::string("PastTheSizeLimit");
                             case BadInfo::DeeplyNested:
                                 break;
                             }
                             return std::string("DeeplyNested");
                         });

// Another user listening at the socket's name gets neither the click nor the dropped paths: the
// launcher sends its event itself.
TEST_F(LauncherProgram, ForeignListenerIsNotHandedTheEvent) {
    registerRecorder();
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    // The path is derived from the bundle, so the peer takes the very name at which this launcher
    // would look for an earlier start of itself. Were the path empty, the peer would be listening
    // somewhere else and the test would prove nothing.
    const QString socket = DockEvents::socketPath(bundle);
    ASSERT_FALSE(socket.isEmpty());
    QProcess* foreign = startForeignPeer(QStringLiteral("listen"), socket);
    // The peer prints "ready" once it can be used, and the launcher must not start before that. If
    // the peer could not change its user it ends instead, the wait returns, and the test is
    // skipped. Reading the line also removes it, so that only the final count is left in the
    // output.
    foreign->waitForReadyRead(10000);
    if (cannotBeAnotherUser(foreign))
        GTEST_SKIP() << "taking on another user's id needs root";
    ASSERT_EQ(foreign->readLine(), QByteArray("ready\n"));

    const Outcome result = run(bundle, {QStringLiteral("/Private/Secret.app")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(records(1),
              QStringList(QStringLiteral(
                  "corvella://add?x=812&y=797&group=3fa85f64&path=%2FPrivate%2FSecret.app")));
    ASSERT_TRUE(foreign->waitForFinished(10000));
    // The peer's own count is the second half of the proof. The recorded URL shows that the event
    // went out, and this shows that nothing of it went to the listener as well.
    EXPECT_EQ(foreign->readAllStandardOutput(), QByteArray("received 0\n"));
}

// A running launcher serves no other user's connection; the user's own next start still gets
// through.
TEST_F(LauncherProgram, ForeignClientIsNotServed) {
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));
    QProcess* first = start(bundle);
    // The alert shows that the first launcher is up and waiting before the peer connects. It was
    // started without a handler, so it stays long enough to be tested, and the recorder is
    // registered afterwards for the event that does count.
    ASSERT_NE(findAlert(), 0u) << "the first launcher shows no alert";
    registerRecorder();

    QProcess* foreign = startForeignPeer(QStringLiteral("connect"), DockEvents::socketPath(bundle));
    ASSERT_TRUE(foreign->waitForFinished(10000));
    if (cannotBeAnotherUser(foreign))
        GTEST_SKIP() << "taking on another user's id needs root";
    EXPECT_EQ(foreign->readAllStandardOutput(), QByteArray("answer none\n"));

    // Uses the same socket as the rejected connection, which shows that the first launcher went on
    // listening after it. The first launcher then sends this event and ends, and the short second
    // wait confirms that it was sent once.
    EXPECT_EQ(run(bundle).exitCode, 0);
    EXPECT_EQ(records(1),
              QStringList(QStringLiteral("corvella://show?x=812&y=797&group=3fa85f64")));
    EXPECT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(records(2, 300).size(), 1);
}

// A handler whose Exec hands the URL to a shell inside a quoted command: the URL reaches the
// program whole, "&" and all, because the launcher quotes it for that shell.
struct ShellCase {
    const char* name;
    QStringList files;
    const char* url;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const ShellCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class LauncherShellHandler : public LauncherProgram,
                             public ::testing::WithParamInterface<ShellCase> {};

TEST_P(LauncherShellHandler, UrlArrivesWhole) {
    const QString recorder = home.file(QStringLiteral("bin/recorder"));
    QDir().mkpath(home.file(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVELLA_URL_RECORDER), recorder));
    writeAll(home.file(QStringLiteral(".config/mimeapps.list")),
             "[Default Applications]\nx-scheme-handler/corvella=shell.desktop\n");
    writeAll(home.file(QStringLiteral(".local/share/applications/shell.desktop")),
             "[Desktop Entry]\nType=Application\nName=Shell\nExec=sh -c \"" +
                 QFile::encodeName(recorder) + " %u\"\n");
    const QString bundle =
        makeLauncher(QStringLiteral("Video.app"), launcherInfo("show", kGroupID));

    EXPECT_EQ(run(bundle, GetParam().files).exitCode, 0);
    EXPECT_EQ(records(1), QStringList(QString::fromUtf8(GetParam().url)));
}

// In the second case the quote, "$", backticks and double quotes of the name arrive
// percent-encoded, as %27, %24, %60 and %22. The "&" between the parameters stays as it is, and so
// still depends on the quoting for the shell.
INSTANTIATE_TEST_SUITE_P(
    LauncherProgramTest, LauncherShellHandler,
    ::testing::Values(ShellCase{"Click", {}, "corvella://show?x=812&y=797&group=3fa85f64"},
                      ShellCase{
                          "DropOfShellCharacters",
                          {QStringLiteral("/Apps/Joe's $HOME `id` \"x\" & y.app"),
                           QStringLiteral("/Apps/B.app")},
                          "corvella://add?x=812&y=797&group=3fa85f64"
                          "&path=%2FApps%2FJoe%27s%20%24HOME%20%60id%60%20%22x%22%20%26%20y.app"
                          "&path=%2FApps%2FB.app"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The names of an ELF64 file's sections; empty when the file is no such file.
QStringList elfSections(const QByteArray& file) {
    Elf64_Ehdr header;
    // The size is tested first, so the magic bytes and the class byte are read only from a file
    // long enough to hold a header.
    if (static_cast<size_t>(file.size()) < sizeof header ||
        std::memcmp(file.constData(), ELFMAG, SELFMAG) != 0 || file[EI_CLASS] != ELFCLASS64)
        return {};
    // The header and the section table are copied into properly typed objects, because data inside
    // a byte array need not be aligned for these structures.
    std::memcpy(&header, file.constData(), sizeof header);
    // The entry size has to match the structure, as the table is copied in one piece. The index of
    // the name table has to lie below the number of sections, which also turns away a file with no
    // sections at all.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
        header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) > static_cast<size_t>(file.size()))
        return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), file.constData() + header.e_shoff,
                header.e_shnum * sizeof(Elf64_Shdr));
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_offset + names.sh_size > static_cast<size_t>(file.size()))
        return {};
    QStringList result;
    for (const Elf64_Shdr& section : sections) {
        // sh_name is an offset into the name table, and the name runs from there to the next zero
        // byte. The unused first entry of the section table has offset 0 and so adds an empty name
        // to the list.
        if (section.sh_name < names.sh_size)
            result.append(
                QString::fromLatin1(file.constData() + names.sh_offset + section.sh_name));
    }
    return result;
}

// Every group's bundle carries a copy of the launcher as built here.
TEST(LauncherProgramTest, ShipsWithoutDebugInformationOrSymbols) {
    const QByteArray launcher = readAll(QStringLiteral(CORVELLA_LAUNCHER));
    const QStringList sections = elfSections(launcher);
    // elfSections() returns an empty list for anything it can't read, and an empty list has no
    // unwanted sections either. Requiring ".text" keeps the check below from passing on such a
    // file.
    ASSERT_TRUE(sections.contains(QStringLiteral(".text"))) << "not an ELF64 program";
    // The offending names are collected and compared with an empty list, so a failure prints them
    // all at once. The dynamic symbol table, ".dynsym", is not among them, since a dynamically
    // linked program needs it to run.
    QStringList unwanted;
    for (const QString& section : sections) {
        if (section.startsWith(QLatin1String(".debug_")) ||
            section.startsWith(QLatin1String(".zdebug_")) || section == QLatin1String(".symtab") ||
            section == QLatin1String(".strtab"))
            unwanted.append(section);
    }
    EXPECT_EQ(unwanted, QStringList());
#if !CORVELLA_SANITIZED
    // The limit of 1 MiB applies to ordinary builds only, because a sanitizer's instrumentation
    // makes the program larger.
    EXPECT_LT(launcher.size(), 1024 * 1024);
#endif
}

} // namespace

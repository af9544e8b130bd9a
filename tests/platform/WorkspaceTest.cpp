#include "platform/Workspace.h"

#include "DesktopDriver.h"
#include "platform/Plist.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <QWindow>

#include "launcher/Printers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xlib.h>

using DesktopDriver::waitUntil;

namespace {

// An app bundle "<name>.app" in the home folder whose Info.plist names `executable` (none when
// empty); the executable's file is written when `script` is given.
QString makeBundle(const TempHome& home, const QString& name, const QString& executable,
                   const std::optional<QByteArray>& script = std::nullopt, bool runnable = true) {
    const QString bundle = home.file(name + QStringLiteral(".app"));
    Plist info = Plist::dictionary();
    PlistNode::setMember(info.get(), "CFBundleName", Plist::string(name));
    if (!executable.isEmpty())
        PlistNode::setMember(info.get(), "CFBundleExecutable", Plist::string(executable));
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"), info.toXml());
    if (script) {
        const QString path = bundle + QStringLiteral("/Contents/MacOS/") + executable;
        writeAll(path, *script);
        QFile::setPermissions(path, runnable
                                        ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                        : QFile::ReadOwner | QFile::WriteOwner);
    }
    return bundle;
}

// Writes what the started program saw: its standard input, its working folder and its session.
const QByteArray kMarkerScript = "#!/bin/sh\n"
                                 "{\n"
                                 "  echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
                                 "  echo \"cwd=$(pwd)\"\n"
                                 "  echo \"args=$#\"\n"
                                 "  cut -d' ' -f6 /proc/$$/stat\n"
                                 "} > \"$HOME/marker.tmp\"\n"
                                 "mv \"$HOME/marker.tmp\" \"$HOME/marker\"\n";

TEST(WorkspaceTest, OpenApplicationStartsTheBundleExecutableDetachedInItsOwnSession) {
    TempHome home;
    const QString bundle =
        makeBundle(home, QStringLiteral("Marker"), QStringLiteral("marker"), kMarkerScript);
    EXPECT_EQ(Workspace::openApplication(bundle), std::nullopt);

    const QString marker = home.file(QStringLiteral("marker"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    QList<QByteArray> lines = readAll(marker).split('\n');
    ASSERT_EQ(lines.size(), 5) << readAll(marker).toStdString();
    EXPECT_EQ(lines.at(0), "stdin=/dev/null");
    EXPECT_EQ(lines.at(1), "cwd=" + QFile::encodeName(home.path()));
    EXPECT_EQ(lines.at(2), "args=0");
    const pid_t session = lines.at(3).toInt();
    EXPECT_GT(session, 1);
    EXPECT_NE(session, getsid(0));
}

struct FailureCase {
    const char* name;
    const char* executable;
    std::optional<QByteArray> script;
    bool runnable;
    const char* expected;
};

class OpenApplicationFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenApplicationFailure, AnswersTheErrorText) {
    TempHome home;
    const FailureCase& c = GetParam();
    const QString bundle = makeBundle(home, QStringLiteral("Broken"),
                                      QString::fromUtf8(c.executable), c.script, c.runnable);
    EXPECT_EQ(Workspace::openApplication(bundle), std::optional(QString::fromUtf8(c.expected)));
    // Nothing ran: the would-be programs leave a mark.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("marker"))));
}

const QByteArray kMarks = "#!/bin/sh\ntouch \"$HOME/marker\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenApplicationFailure,
    ::testing::Values(
        FailureCase{"MissingExecutable", "Gone", std::nullopt, true,
                    "The application “Broken” can't be opened. Its executable “Gone” is missing."},
        FailureCase{"EscapingName", "../../bin/sh", std::nullopt, true,
                    "The application “Broken” can't be opened. Its executable “../../bin/sh” is "
                    "not inside Contents/MacOS."},
        FailureCase{"ParentFolderName", "..", std::nullopt, true,
                    "The application “Broken” can't be opened. Its executable “..” is not inside "
                    "Contents/MacOS."},
        FailureCase{"NoExecutableKey", "", std::nullopt, true,
                    "The application “Broken” can't be opened. Its Info.plist names no "
                    "executable."},
        FailureCase{"NotRunnable", "tool", kMarks, false,
                    "The application “Broken” can't be opened. Its executable “tool” is not a "
                    "program."},
        FailureCase{"MissingInterpreter", "tool", QByteArray("#!/nonexistent/interpreter\n"), true,
                    "The application “Broken” can't be opened. execv: No such file or directory"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WorkspaceTest, BundleWithoutInfoPlistGivesErrorText) {
    TempHome home;
    const QString bundle = home.file(QStringLiteral("Bare.app"));
    writeAll(bundle + QStringLiteral("/Contents/MacOS/Bare"), kMarks);
    EXPECT_EQ(Workspace::openApplication(bundle),
              QStringLiteral("The application “Bare” can't be opened. Its Info.plist is missing "
                             "or damaged."));
}

TEST(WorkspaceTest, DamagedInfoPlistGivesErrorText) {
    TempHome home;
    const QString bundle = home.file(QStringLiteral("Bad.app"));
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"), "<plist><dict><key>");
    EXPECT_EQ(Workspace::openApplication(bundle),
              QStringLiteral("The application “Bad” can't be opened. Its Info.plist is missing "
                             "or damaged."));
}

// Another program's window on the same display, on a connection of its own.
struct OtherProgram {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;

    OtherProgram() {
        if (!display)
            return;
        window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 400, 200, 150, 0, 0, 0);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~OtherProgram() {
        if (display)
            XCloseDisplay(display);
    }
    bool viewable() const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    Window focus() const {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused;
    }
    void takeFocus() const { giveFocusTo(window); }
    // As a window manager does.
    void giveFocusTo(Window target) const {
        XSetInputFocus(display, target, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
};

struct FocusCase {
    const char* name;
    // The program comes forward through activateProgram(), or by a window of its own getting
    // the focus otherwise (as the panel does).
    bool throughActivate;
};

class ProgramFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(ProgramFocus, HidingGivesTheFocusBackToTheOtherProgram) {
    OtherProgram other;
    ASSERT_TRUE(other.display);
    ASSERT_TRUE(waitUntil([&] { return other.viewable(); }));
    QWidget own;
    own.setGeometry(100, 100, 300, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.windowHandle()->isExposed(); }));
    other.takeFocus();
    ASSERT_TRUE(waitUntil([] { return !Workspace::isProgramActive(); }));

    if (GetParam().throughActivate)
        Workspace::activateProgram();
    else
        other.giveFocusTo(Window(own.winId()));
    ASSERT_TRUE(waitUntil([] { return Workspace::isProgramActive(); }));
    EXPECT_EQ(other.focus(), Window(own.winId()));

    Workspace::hideProgram();
    EXPECT_FALSE(own.isVisible());
    EXPECT_TRUE(waitUntil([] { return !Workspace::isProgramActive(); }));
    EXPECT_TRUE(waitUntil([&] { return other.focus() == other.window; }));

    // Coming back shows what hiding hid.
    Workspace::activateProgram();
    EXPECT_TRUE(own.isVisible());
    EXPECT_TRUE(waitUntil([] { return Workspace::isProgramActive(); }));
    EXPECT_TRUE(waitUntil([&] { return other.focus() == Window(own.winId()); }));
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramFocus,
                         ::testing::Values(FocusCase{"Activated", true},
                                           FocusCase{"OwnWindowTookFocus", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WorkspaceTest, HidingWhileAnotherProgramHasTheFocusLeavesItThere) {
    OtherProgram other;
    ASSERT_TRUE(other.display);
    ASSERT_TRUE(waitUntil([&] { return other.viewable(); }));
    QWidget own;
    own.setGeometry(100, 100, 300, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.windowHandle()->isExposed(); }));
    other.takeFocus();
    ASSERT_TRUE(waitUntil([] { return !Workspace::isProgramActive(); }));
    // A second foreign window on top, which a wrong guess would pick.
    OtherProgram front;
    ASSERT_TRUE(waitUntil([&] { return front.viewable(); }));

    Workspace::hideProgram();
    EXPECT_FALSE(own.isVisible());
    QApplication::processEvents();
    EXPECT_EQ(other.focus(), other.window);
}

} // namespace

/*
 * Checks opening app bundles, hiding and reactivating the program, revealing files and opening
 * addresses, against real processes, X11 windows and a private D-Bus bus. The evidence comes from
 * outside the tested calls: started scripts leave files in the temporary home, a second X
 * connection reads the focus, and a fake file manager records its requests. These effects arrive
 * with a delay, so the tests poll with waitUntil before they judge them. The opener on PATH and
 * Qt's session bus are settled once per process, which limits which cases can share a run.
 */
#include "platform/Workspace.h"

#include "DesktopDriver.h"
#include "platform/Plist.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include "launcher/Printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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
    // An empty name leaves the key out altogether, which is a different failure from a key that
    // names a missing file.
    if (!executable.isEmpty())
        PlistNode::setMember(info.get(), "CFBundleExecutable", Plist::string(executable));
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"), info.toXml());
    // Without a script no file is made, so the plist can name an executable that is not there. A
    // script needs a non-empty name, or the path would end at the MacOS folder itself.
    if (script) {
        const QString path = bundle + QStringLiteral("/Contents/MacOS/") + executable;
        writeAll(path, *script);
        // Set explicitly in both cases, so that the execute bit is the one difference between a
        // runnable and a non-runnable file.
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

// The marker script reports from inside the started process. Field 6 of /proc/<pid>/stat is the
// session id; cutting at spaces finds it because the process name in field 2 has no space here.
// The script writes to marker.tmp and renames it at the end, so a marker that exists is already
// complete.
TEST(WorkspaceTest, OpenApplicationStartsTheBundleExecutableDetachedInItsOwnSession) {
    TempHome home;
    const QString bundle =
        makeBundle(home, QStringLiteral("Marker"), QStringLiteral("marker"), kMarkerScript);
    // No value means success; a failure would come back as the error text.
    EXPECT_EQ(Workspace::openApplication(bundle), std::nullopt);

    const QString marker = home.file(QStringLiteral("marker"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    QList<QByteArray> lines = readAll(marker).split('\n');
    // Four lines, each closed by a newline, split into five parts, the last one empty.
    ASSERT_EQ(lines.size(), 5) << readAll(marker).toStdString();
    EXPECT_EQ(lines.at(0), "stdin=/dev/null");
    EXPECT_EQ(lines.at(1), "cwd=" + QFile::encodeName(home.path()));
    EXPECT_EQ(lines.at(2), "args=0");
    // Text that is not a number becomes 0 here, which the check for more than 1 then rejects.
    const pid_t session = lines.at(3).toInt();
    EXPECT_GT(session, 1);
    // getsid(0) is the session of the test process. An equal number would mean the program still
    // shares it and could be ended along with it.
    EXPECT_NE(session, getsid(0));
}

// One broken bundle and the full error text it must give. An empty executable means no key in the
// plist, and no script means no file on disk.
struct FailureCase {
    const char* name;
    const char* executable;
    std::optional<QByteArray> script;
    bool runnable;
    const char* expected;
};

class OpenApplicationFailure : public ::testing::TestWithParam<FailureCase> {};

// The bundle is always called "Broken", so the texts differ just in the part that tells the cause.
TEST_P(OpenApplicationFailure, AnswersTheErrorText) {
    TempHome home;
    const FailureCase& c = GetParam();
    const QString bundle = makeBundle(home, QStringLiteral("Broken"),
                                      QString::fromUtf8(c.executable), c.script, c.runnable);
    EXPECT_EQ(Workspace::openApplication(bundle), std::optional(QString::fromUtf8(c.expected)));
    // Nothing ran: the would-be programs leave a mark.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("marker"))));
}

// Leaves the same file name the failure test looks for, so a program that was started by mistake
// would show.
const QByteArray kMarks = "#!/bin/sh\ntouch \"$HOME/marker\"\n";

// The cases fail at different stages. "../../bin/sh" and ".." climb out of Contents/MacOS, and
// their text speaks of the place, not of a missing file. "NotRunnable" has a file without the
// execute bit. "MissingInterpreter" has a file with that bit, so it fails as late as execv, whose
// "No such file or directory" is about the interpreter; that late error must still reach the
// caller.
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

// With no plist there is no CFBundleName to read, so the "Bare" in the text has to come from the
// bundle's folder name.
TEST(WorkspaceTest, BundleWithoutInfoPlistGivesErrorText) {
    TempHome home;
    const QString bundle = home.file(QStringLiteral("Bare.app"));
    writeAll(bundle + QStringLiteral("/Contents/MacOS/Bare"), kMarks);
    EXPECT_EQ(Workspace::openApplication(bundle),
              QStringLiteral("The application “Bare” can't be opened. Its Info.plist is missing "
                             "or damaged."));
}

// The XML stops inside an open key element. A plist that cannot be parsed must give the same text
// as one that is absent.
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
    // Null when the display cannot be opened. The methods below use it unchecked, so a test
    // asserts it before calling them.
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;

    OtherProgram() {
        if (!display)
            return;
        // Starts at x 700, while the tests' own window spans x 100 to 400, so neither covers the
        // other.
        window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 400, 200, 150, 0, 0, 0);
        XMapRaised(display, window);
        // Waits until the server has handled the requests; otherwise they could still sit in
        // Xlib's buffer when the constructor returns.
        XSync(display, False);
    }
    // Closing the connection also makes the server destroy the window, so it needs no call of its
    // own.
    ~OtherProgram() {
        if (display)
            XCloseDisplay(display);
    }
    // True once the window and its ancestors are mapped. Wait for this before giving the window
    // the focus: XSetInputFocus on a window that is not viewable is an X error, and Xlib's default
    // handler ends the process.
    bool viewable() const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // Asks the server directly, so the answer does not depend on what Qt believes. It can also be
    // None or PointerRoot instead of a window.
    Window focus() const {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused;
    }
    void takeFocus() const { giveFocusTo(window); }
    // As a window manager does.
    void giveFocusTo(Window target) const {
        // If the target later disappears, the server lets the focus follow the pointer's root and
        // does not pick another window. The focus returning to a particular window therefore shows
        // that someone set it there.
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

// Goes through a full round: the other program has the focus, this one takes it, hides, and comes
// back. Each wait lets one focus change settle before the next step, since a step taken too early
// would start from the wrong owner.
TEST_P(ProgramFocus, HidingGivesTheFocusBackToTheOtherProgram) {
    OtherProgram other;
    ASSERT_TRUE(other.display);
    ASSERT_TRUE(waitUntil([&] { return other.viewable(); }));
    QWidget own;
    own.setGeometry(100, 100, 300, 200);
    own.show();
    // The window must be on screen before it can be given the focus in the second case.
    ASSERT_TRUE(waitUntil([&] { return own.windowHandle()->isExposed(); }));
    other.takeFocus();
    // Starting from the inactive state proves that the later active state comes from the step
    // under test.
    ASSERT_TRUE(waitUntil([] { return !Workspace::isProgramActive(); }));

    if (GetParam().throughActivate)
        Workspace::activateProgram();
    else
        other.giveFocusTo(Window(own.winId()));
    ASSERT_TRUE(waitUntil([] { return Workspace::isProgramActive(); }));
    EXPECT_EQ(other.focus(), Window(own.winId()));

    Workspace::hideProgram();
    // Checked without waiting: the windows must be hidden by the time the call returns, while the
    // focus may follow later.
    EXPECT_FALSE(own.isVisible());
    EXPECT_TRUE(waitUntil([] { return !Workspace::isProgramActive(); }));
    // Being inactive is not enough, because the focus could also have gone nowhere. It must be
    // back on the very window that had it before.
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

// Hiding may hand the focus back just when this program holds it. Here it belongs to another
// program already and must stay put.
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
    // Gives pending Qt events a turn, so that a focus change set off by hiding has a chance to
    // show before the check.
    QApplication::processEvents();
    EXPECT_EQ(other.focus(), other.window);
}

// Stands in for the desktop's opener (xdg-open): it notes each address it is given in
// $HOME/opened. Qt looks for the opener once per process, so it stays for the whole run.
void installOpener() {
    // Static, so the folder and its script last until the process ends and are then removed.
    static QTemporaryDir folder;
    static bool installed = false;
    // Later calls do nothing; otherwise PATH would grow by the same folder with every test.
    if (installed)
        return;
    installed = true;
    const QString opener = folder.filePath(QStringLiteral("xdg-open"));
    // $HOME is expanded when the script runs, not here, so one opener serves the temporary home of
    // whichever test is running. Appending keeps earlier addresses, one per line, so a surplus
    // call can be counted.
    writeAll(opener, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$HOME/opened\"\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder goes in front, so this script is found before a real xdg-open.
    qputenv("PATH", QFile::encodeName(folder.path()) + ":" + qgetenv("PATH"));
}

// A file manager on the test's bus: answers ShowItems, or fails it, and notes what it was asked.
class FileManager : public QDBusVirtualObject {
  public:
    struct Request {
        QStringList uris;
        QString startupId;
    };

    FileManager(const QString& address, bool answering)
        : bus(QDBusConnection::connectToBus(address, QStringLiteral("file-manager"))),
          answers(answering) {
        EXPECT_TRUE(bus.isConnected());
        EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        EXPECT_TRUE(
            bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this));
    }
    // Unregisters before the members go away, so no message can reach a half-destroyed object.
    // Disconnecting frees the connection name for a later instance.
    ~FileManager() override {
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    }

    void setAnswers(bool answer) {
        const QMutexLocker lock(&mutex);
        answers = answer;
    }
    // Returns a copy made under the lock, so the caller can read it while further requests come
    // in.
    QList<Request> requests() const {
        const QMutexLocker lock(&mutex);
        return asked;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Turns down everything except ShowItems with its two arguments. Returning false tells Qt
        // that the message was not handled.
        if (message.interface() != QStringLiteral("org.freedesktop.FileManager1") ||
            message.member() != QStringLiteral("ShowItems") || message.arguments().size() != 2)
            return false;
        // Held across both the reply and the record. The reply goes out first, but a test that
        // reacts to it and calls requests() has to wait here and then finds the request listed.
        const QMutexLocker lock(&mutex);
        connection.send(answers ? message.createReply()
                                : message.createErrorReply(QStringLiteral("org.example.Failed"),
                                                           QStringLiteral("cannot show")));
        asked.append(
            {message.arguments().at(0).toStringList(), message.arguments().at(1).toString()});
        return true;
    }

  private:
    QDBusConnection bus;
    // Mutable because requests() is const and still has to lock it.
    mutable QMutex mutex;
    bool answers;
    QList<Request> asked;
};

// A private session bus for each case, with the opener in place. The session bus is chosen
// once per process, so each case needs a process of its own, as ctest gives it.
class RevealTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps "not set" apart from "set but empty". Saved before the possible skip, because
        // TearDown runs after a skip too and puts this value back.
        saved = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                    ? std::optional(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
                    : std::nullopt;
        // Qt's own name for its session bus connection.
        if (!QDBusConnection(QStringLiteral("qt_default_session_bus")).name().isEmpty())
            GTEST_SKIP() << "the session bus is already chosen in this process; run this case "
                            "on its own";
        installOpener();
    }
    void TearDown() override {
        // Goes first, while the bus still runs, so the file manager can take its leave from a
        // living bus.
        fileManager.reset();
        if (daemon.state() != QProcess::NotRunning) {
            // A bus that died midway would look like a missing file manager, and a fallback case
            // could pass for the wrong reason.
            EXPECT_TRUE(stillRunning(daemon)) << "the bus ended";
            daemon.terminate();
            daemon.waitForFinished();
        }
        if (saved)
            qputenv("DBUS_SESSION_BUS_ADDRESS", *saved);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Starts the bus, without the desktop's services, and makes it the session bus.
    QString startBus() {
        const QString config = home.file(QStringLiteral("bus.conf"));
        // The configuration names no service folders, so the bus cannot start a file manager on
        // demand. One exists just when a test registers it.
        writeAll(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                         "Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:path=" +
                             QFile::encodeName(home.file(QStringLiteral("bus"))) +
                             "</listen><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "</policy></busconfig>\n");
        daemon.setProcessEnvironment(
            thirdPartyEnvironment(QProcessEnvironment::systemEnvironment()));
        // With --nofork the daemon stays the direct child of this QProcess, so terminate() in
        // TearDown reaches it. --print-address delivers the address on standard output.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        // Collects output until a whole line is there. The loop also ends when the daemon exits or
        // the wait times out; the address is then empty and the check below prints the daemon's
        // errors.
        while (!daemon.canReadLine() && daemon.waitForReadyRead()) {
        }
        const QString address = QString::fromUtf8(daemon.readLine().trimmed());
        EXPECT_FALSE(address.isEmpty()) << daemon.readAllStandardError().toStdString();
        // Has to happen before the code under test first asks for the session bus, since a later
        // change would go unnoticed.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        return address;
    }
    // The session bus address leads nowhere.
    void noBus() {
        // No socket exists at this path, so connecting to it fails.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(home.file(QStringLiteral("no-bus"))));
    }

    // The addresses the opener was given, once it has been given `count`.
    QStringList opened(int count) const {
        const QString file = home.file(QStringLiteral("opened"));
        // Counts newlines, not bytes, so a half-written line does not pass for an address. After a
        // timeout it returns whatever is there, and the caller's comparison fails.
        waitUntil([&] { return readAll(file).count('\n') >= count; });
        return QString::fromUtf8(readAll(file)).split(u'\n', Qt::SkipEmptyParts);
    }

    // Declared first and so destroyed last: the bus keeps its configuration and socket in this
    // folder.
    TempHome home;
    QProcess daemon;
    std::unique_ptr<FileManager> fileManager;
    std::optional<QByteArray> saved;
};

struct RevealCase {
    const char* name;
    // Made in the home folder; a name ending in "/" is a folder.
    const char* item;
    // Its address after the home folder's.
    const char* encoded;
};

// GoogleTest finds this by its name and prints the case's name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const RevealCase& c, std::ostream* os) {
    *os << c.name;
}

class RevealedItem : public RevealTest, public ::testing::WithParamInterface<RevealCase> {};

TEST_P(RevealedItem, FileManagerIsAskedToShowItsAddress) {
    const RevealCase& c = GetParam();
    const QString item = home.file(QString::fromUtf8(c.item));
    if (item.endsWith(u'/'))
        QDir().mkpath(item);
    else
        writeAll(item, "x");
    // startBus() runs before the constructor, and both before the reveal, so the service is
    // already registered when the request is made.
    fileManager = std::make_unique<FileManager>(startBus(), true);

    Workspace::revealInFileManager(item);
    ASSERT_TRUE(waitUntil([&] { return !fileManager->requests().isEmpty(); }));
    const QList<FileManager::Request> requests = fileManager->requests();
    ASSERT_EQ(requests.size(), 1);
    // The home folder's address is encoded separately and the case's ending is put after it, so
    // the expected ending is a literal that no encoder produced.
    EXPECT_EQ(requests.at(0).uris,
              QStringList{QUrl::fromLocalFile(home.path()).toString(QUrl::FullyEncoded) +
                          QLatin1Char('/') + QString::fromUtf8(c.encoded)});
    EXPECT_EQ(requests.at(0).startupId, QString());
}

// For "100% #1.txt" the percent sign becomes %25, the space %20 and the hash %23; a bare hash
// would start a fragment and cut the name short. The accented letters appear as their UTF-8 bytes,
// é as %C3%A9. The folder is passed with a closing slash but is expected without one.
INSTANTIATE_TEST_SUITE_P(Items, RevealedItem,
                         ::testing::Values(RevealCase{"PlainFile", "notes.txt", "notes.txt"},
                                           RevealCase{"SpacesAndAccents", "My Files/Résumé ü.txt",
                                                      "My%20Files/R%C3%A9sum%C3%A9%20%C3%BC.txt"},
                                           RevealCase{"PercentAndHash", "100% #1.txt",
                                                      "100%25%20%231.txt"},
                                           RevealCase{"Folder", "Old Projects/", "Old%20Projects"}),
                         [](const auto& test) { return std::string(test.param.name); });

// That nothing was opened cannot be waited for, so a second, failing request serves as the end
// mark. If the first had opened "First", the list would hold two addresses instead of just
// "Second".
TEST_F(RevealTest, FolderIsNotOpenedWhenTheFileManagerAnswers) {
    writeAll(home.file(QStringLiteral("First/a.txt")), "x");
    writeAll(home.file(QStringLiteral("Second/b.txt")), "x");
    fileManager = std::make_unique<FileManager>(startBus(), true);
    Workspace::revealInFileManager(home.file(QStringLiteral("First/a.txt")));
    ASSERT_TRUE(waitUntil([&] { return fileManager->requests().size() == 1; }));

    // Answers reach the program in order: by the time the second has opened its folder, the
    // first would have opened one too.
    fileManager->setAnswers(false);
    Workspace::revealInFileManager(home.file(QStringLiteral("Second/b.txt")));
    EXPECT_EQ(
        opened(1),
        QStringList{
            QUrl::fromLocalFile(home.file(QStringLiteral("Second"))).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(fileManager->requests().size(), 2);
}

enum class Desktop { NoBus, NoFileManager, FileManagerFails };

struct FallbackCase {
    const char* name;
    Desktop desktop;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class RevealFallback : public RevealTest, public ::testing::WithParamInterface<FallbackCase> {};

// Each way of having no working file manager must end the same: the opener receives the containing
// folder, not the item, here "/My%20Files" after the home folder's address.
TEST_P(RevealFallback, OpensTheFolderThatHoldsTheItem) {
    const QString item = home.file(QStringLiteral("My Files/Résumé ü.txt"));
    writeAll(item, "x");
    switch (GetParam().desktop) {
    case Desktop::NoBus:
        noBus();
        break;
    case Desktop::NoFileManager:
        // The bus works but nobody owns the file manager's name, so the call itself fails.
        startBus();
        break;
    case Desktop::FileManagerFails:
        fileManager = std::make_unique<FileManager>(startBus(), false);
        break;
    }

    Workspace::revealInFileManager(item);
    EXPECT_EQ(opened(1), QStringList{QUrl::fromLocalFile(home.path()).toString(QUrl::FullyEncoded) +
                                     QStringLiteral("/My%20Files")});
    // Set just in the failing case, where it proves that the file manager was asked once before
    // the folder was opened.
    if (fileManager) {
        EXPECT_EQ(fileManager->requests().size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, RevealFallback,
                         ::testing::Values(FallbackCase{"NoBus", Desktop::NoBus},
                                           FallbackCase{"NoFileManager", Desktop::NoFileManager},
                                           FallbackCase{"FileManagerFails",
                                                        Desktop::FileManagerFails}),
                         [](const auto& test) { return std::string(test.param.name); });

// Needs no bus. The space must arrive as %20 and ü as %C3%BC, while the "?" and "=" that divide
// the address stay as they are.
TEST(WorkspaceTest, OpenURLHandsTheAddressToTheDesktopOpener) {
    TempHome home;
    installOpener();
    EXPECT_TRUE(Workspace::openURL(QUrl(QStringLiteral("https://example.org/a b?q=ü"))));
    const QString file = home.file(QStringLiteral("opened"));
    // The closing newline shows that the script has finished writing its line.
    ASSERT_TRUE(waitUntil([&] { return readAll(file).endsWith('\n'); }));
    EXPECT_EQ(readAll(file), "https://example.org/a%20b?q=%C3%BC\n");
}

} // namespace

/*
 * Starts a private session bus for the test program, points the process and its helper tools at
 * it, and catches what is written to standard error. SetUp saves the variables it will change,
 * makes the home, starts the bus and reads its address, and only then calls clean, which needs
 * both. Our code finds the session through the process environment, while tools started by run get
 * one built by thirdParty from the stored address. TearDown undoes this in reverse.
 */
#include "DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Set by SetUp and null again after TearDown; current() dereferences it unchecked, so call it only
// between the two.
DesktopSession* running = nullptr;
// What SetUp saves and TearDown puts back; a further variable changed for the session belongs here
// too.
const char* const kVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND",
                                  "GSETTINGS_SCHEMA_DIR"};
const QByteArray kSystemSchemas = "/usr/share/glib-2.0/schemas";

// Registered before main runs; gtest owns it.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new DesktopSession);

} // namespace

DesktopSession& DesktopSession::current() {
    return *running;
}

void DesktopSession::SetUp() {
    running = this;
    // qgetenv gives an empty value for an unset variable too, so nullopt marks the ones TearDown
    // must unset.
    for (const char* name : kVariables)
        saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    tempHome = std::make_unique<TempHome>();
    QProcessEnvironment environment =
        thirdPartyEnvironment(QProcessEnvironment::systemEnvironment());
    // An inherited address names another bus, which the daemon and the services it starts must not
    // see.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    bus.setProcessEnvironment(environment);
    // Without --nofork the daemon would leave this QProcess, and state() and terminate() would no
    // longer act on it.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address")});
    // Ends at a whole line, or when the wait fails because the daemon exited or stayed silent; the
    // address is then empty and the assertion reports it.
    while (!bus.canReadLine() && bus.waitForReadyRead()) {
    }
    address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty()) << bus.readAllStandardError().toStdString();
    qputenv("GSETTINGS_BACKEND", "dconf");
    clean();
}

void DesktopSession::TearDown() {
    if (bus.state() != QProcess::NotRunning) {
        bus.terminate();
        bus.waitForFinished();
    }
    // Only after the wait for the bus, whose dconf service keeps its settings in this folder.
    tempHome.reset();
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    running = nullptr;
}

void DesktopSession::restoreEnvironment() {
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("GSETTINGS_SCHEMA_DIR", kSystemSchemas);
}

void DesktopSession::clean() {
    restoreEnvironment();
    for (const char* folder :
         {".config/plank", ".local/share/applications", ".system-share", "outside"})
        QDir(tempHome->file(QString::fromLatin1(folder))).removeRecursively();
    run(QStringLiteral("dconf"),
        {QStringLiteral("reset"), QStringLiteral("-f"), QStringLiteral("/")});
}

// Uses the stored address, so tools reach the private bus even while a test has pointed the
// process variable elsewhere.
QProcessEnvironment DesktopSession::thirdParty() const {
    QProcessEnvironment environment =
        thirdPartyEnvironment(QProcessEnvironment::systemEnvironment());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    environment.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
    return environment;
}

QString DesktopSession::run(const QString& program, const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(thirdParty());
    tool.start(program, arguments);
    EXPECT_TRUE(tool.waitForFinished(20000)) << program.toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": "
                                  << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

bool DesktopSession::busRunning() {
    return stillRunning(bus);
}

StderrCapture::StderrCapture()
    : file(QDir::tempPath() + QStringLiteral("/corvella-stderr-") +
           QString::number(QCoreApplication::applicationPid())) {
    // Text buffered earlier must still go to the old target.
    std::fflush(stderr);
    savedFd = dup(STDERR_FILENO);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    text();
}

QByteArray StderrCapture::text() {
    // Restores the descriptor once; later calls, the destructor's included, return the stored
    // bytes, even empty ones.
    if (!captured) {
        // Flushed before the switch, or buffered text would miss the file.
        std::fflush(stderr);
        dup2(savedFd, STDERR_FILENO);
        ::close(savedFd);
        captured = readAll(file);
        QFile::remove(file);
    }
    return *captured;
}

QString compileSchema(const QString& folder, const QByteArray& xml) {
    writeAll(folder + QStringLiteral("/test.gschema.xml"), xml);
    QProcess compiler;
    compiler.start(QStringLiteral("glib-compile-schemas"), {folder});
    EXPECT_TRUE(compiler.waitForFinished(20000));
    EXPECT_EQ(compiler.exitCode(), 0) << compiler.readAllStandardError().toStdString();
    return folder;
}

#pragma once

#include <string>
#include <vector>

#if defined(QT_CORE_LIB)
#include <QFile>
#include <QString>
#endif

class EventLoop;
class LauncherDelegate;

// How the Dock's events reach the launcher on this host. The Dock starts the bundle's executable:
// with no arguments for a click (a default launch), with file paths to open them (not a default
// launch; the files follow in argument order). A start while the same bundle's launcher already
// runs hands its event to that process over a per-user, per-bundle Unix socket (a reopen for a
// click, an open for files) and exits. docs/launcher-socket.md has the socket's rules.
class DockEvents {
  public:
    DockEvents(const std::string& bundlePath, LauncherDelegate& delegate, EventLoop& loop);
    ~DockEvents();
    DockEvents(const DockEvents&) = delete;
    DockEvents& operator=(const DockEvents&) = delete;

    // Gives this start's event to a launcher of the same bundle that already runs; true when it
    // took the event and this process has nothing more to do.
    bool handOver(const std::vector<std::string>& arguments);

    // Listens for later starts and queues this start's own events for the event loop.
    void deliver(const std::vector<std::string>& arguments);

    // The socket of the bundle's running launcher, for this user: in $XDG_RUNTIME_DIR when only
    // the user may enter it, else in <temporary folder>/corvella-<uid> (made 0700 when missing).
    // Empty when neither is a private folder of this user; the launcher then hands nothing over.
    static std::string socketPath(const std::string& bundlePath);
#if defined(QT_CORE_LIB)
    // The same for programs built with Qt (the tests), in Qt's text.
    static QString socketPath(const QString& bundlePath) {
        return QFile::decodeName(
            QByteArray::fromStdString(socketPath(QFile::encodeName(bundlePath).toStdString())));
    }
#endif

    // Absolute file paths from the start's arguments.
    static std::vector<std::string> files(const std::vector<std::string>& arguments);

  private:
    void accept();
    void serve(int connection);

    std::string path;
    LauncherDelegate& delegate;
    EventLoop& loop;
    int listener = -1;
};

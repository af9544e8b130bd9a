#pragma once

#include "Printers.h"
#include "XvfbServer.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

// The stand-in Dock and its helpers run as built in the main bundle, with the temporary home, on
// a private X server, and what that server shows asked directly over xcb.
namespace DockSession {

inline const QString kDock = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Helpers/Dock");
inline const QString kSupervisor =
    QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Helpers/dock-supervisor");

// The Dock's preferences file in the home.
QString prefsFile(const TempHome& home);
// An XML preferences file with these tiles (the <dict> elements of "persistent-apps") and more
// top-level keys.
QByteArray prefs(const QByteArray& tiles, const QByteArray& keys = {});
// A "file-tile" dictionary pointing at that URL string.
QByteArray fileTile(const QString& url, const QString& label);
// A bundle whose executable is a shell script that writes its working folder, its argument count
// and its arguments, one per line, to `record`.
QString makeRecordingBundle(const QString& folder, const QString& name, const QString& record);
// Writes an executable file.
void writeScript(const QString& path, const QByteArray& text);

// The home's variables with DISPLAY (none when empty) for the xcb platform.
QProcessEnvironment environment(const TempHome& home, const QString& display);

// Runs a program to its end: its exit code (-1 when it crashed or hung), standard output and
// standard error.
struct Finished {
    int code = -1;
    QString out;
    QString err;
};
Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env);

// Sends SIGTERM to a running process (what "killall" sends); false when it was not running, so
// no signal ever goes to process 0, the whole process group.
bool terminate(QProcess& process);
bool terminate(qint64 pid);

// Polls `ready` every 20 ms until it holds or `ms` run out; whether it held.
bool waitFor(const std::function<bool()>& ready, int ms = 10000);

} // namespace DockSession

// Windows and properties of the X server, over xcb.
class XServerView {
  public:
    explicit XServerView(const QString& display);
    ~XServerView();
    XServerView(const XServerView&) = delete;
    XServerView& operator=(const XServerView&) = delete;

    bool connected() const;
    uint32_t root() const { return rootWindow; }
    // The mapped top-level window of the process, when it has exactly one.
    std::optional<uint32_t> windowOf(qint64 pid) const;
    QRect geometry(uint32_t window) const;
    // A property's 32-bit values, its text or its atoms' names; empty when it is missing.
    QList<uint32_t> cardinals(uint32_t window, const char* property) const;
    QByteArray text(uint32_t window, const char* property) const;
    QStringList atomNames(uint32_t window, const char* property) const;
    bool hasProperty(uint32_t window, const char* property) const;
    // Whether WM_HINTS lets the window take input focus.
    bool acceptsFocus(uint32_t window) const;

  private:
    uint32_t atom(const char* name) const;
    xcb_connection_t* connection = nullptr;
    uint32_t rootWindow = 0;
};

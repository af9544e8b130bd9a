#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// What an X server shows, asked directly over xcb: the mapped top-level windows of a process
// (by their _NET_WM_PID) with their exact geometry in X's coordinates.
class XWindows {
  public:
    explicit XWindows(const QString& display);
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool connected() const;
    QList<QRect> mappedWindowsOf(qint64 pid) const;
    // Polls until the process has exactly one mapped window, or the time runs out.
    std::optional<QRect> waitForWindowOf(qint64 pid, int timeoutMs = 5000) const;
    // Polls until a window of the process is shown inside another program's window (a status
    // icon embedded in a tray); true when it came to that.
    bool waitForEmbeddedWindowOf(qint64 pid, int timeoutMs = 5000) const;
    // Polls until the process has no mapped window; true when it came to that.
    bool waitUntilNoWindowOf(qint64 pid, int timeoutMs = 5000) const;

  private:
    struct Connection;
    Connection* connection;
};

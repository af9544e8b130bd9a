#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// What an X server shows, asked directly over xcb: the mapped top-level windows of a process
// (by their _NET_WM_PID, inside a window manager's frames too) with their exact geometry in X's
// coordinates.
class XWindows {
  public:
    explicit XWindows(const QString& display);
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool connected() const;
    QList<QRect> mappedWindowsOf(qint64 pid) const;
    // The process's one mapped window of type _NET_WM_WINDOW_TYPE_DOCK (a dock's own window, not
    // its tooltips).
    std::optional<QRect> dockWindowOf(qint64 pid) const;
    // Polls until the process has exactly one mapped window, or the time runs out.
    std::optional<QRect> waitForWindowOf(qint64 pid, int timeoutMs = 5000) const;
    // Polls until a window of the process is shown inside another program's window (a status
    // icon embedded in a tray); true when it came to that.
    bool waitForEmbeddedWindowOf(qint64 pid, int timeoutMs = 5000) const;
    // Polls until the keyboard focus is on a window of the process; true when it came to that.
    bool waitForFocusOf(qint64 pid, int timeoutMs = 5000) const;
    // Polls until some client owns the selection (as a tray owns _NET_SYSTEM_TRAY_S0); true when
    // it came to that.
    bool waitForSelectionOwner(const QString& selection, int timeoutMs = 5000) const;
    // Polls until the process has no mapped window; true when it came to that.
    bool waitUntilNoWindowOf(qint64 pid, int timeoutMs = 5000) const;

    // A property of the process's first window that has it, at any depth of the window tree (a
    // window manager puts managed windows into frames of its own); empty when none has it.
    QByteArray propertyOf(qint64 pid, const QString& name) const;
    // The same for any process's window.
    QByteArray propertyOfAnyWindow(const QString& name) const;
    // The same for a window that is on screen (mapped, and inside a mapped frame).
    QByteArray propertyOfViewableWindow(const QString& name) const;
    // Polls until a window on screen has the property; true when it came to that.
    bool waitForProperty(const QString& name, int timeoutMs = 10000) const;
    // The root window's _NET_WORKAREA for the first desktop: the screen less what docks reserve.
    std::optional<QRect> workArea() const;
    // What the screen shows, as the root window holds it (a null image when it cannot be read).
    QImage grab() const;

  private:
    // The mapped top-level windows of the process; with a type, only those of that window type.
    QList<QRect> mappedWindows(qint64 pid, const QByteArray& type) const;
    QByteArray findProperty(std::optional<qint64> pid, const QString& name,
                            bool viewableOnly = false) const;

    struct Connection;
    Connection* connection;
};

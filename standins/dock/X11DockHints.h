#pragma once

#include <QByteArray>
#include <QRect>
#include <QWindow>

#include <cstdint>

struct xcb_connection_t;

// What the X server and its window manager learn about the Dock's window, written over Qt's own
// xcb connection. All coordinates are the root window's pixels. Does nothing off X11.
class X11DockHints {
  public:
    X11DockHints();
    ~X11DockHints();
    X11DockHints(const X11DockHints&) = delete;
    X11DockHints& operator=(const X11DockHints&) = delete;

    bool available() const { return connection != nullptr; }
    // A window manager that follows the desktop conventions (it announces itself on the root
    // window) computes the work area from struts; without one the Dock publishes it itself.
    bool windowManagerRunning() const;
    QSize rootSize() const;

    // A dock on every desktop that never takes focus; before the window is first shown.
    void markAsDock(WId window);
    // Reserves `thickness` pixels along one edge of the root window, over [start, end].
    enum class Side { Left, Right, Bottom };
    void reserve(WId window, Side side, int thickness, int start, int end);
    void setText(WId window, const char* property, const QByteArray& utf8);

    void publishWorkArea(const QRect& area);
    // Removes the work area, only when this Dock published it and no window manager took over.
    void withdrawWorkArea();

  private:
    uint32_t atom(const char* name) const;
    xcb_connection_t* connection = nullptr;
    uint32_t root = 0;
    bool published = false;
};

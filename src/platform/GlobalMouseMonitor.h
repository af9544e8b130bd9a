#pragma once

#include "platform/Geometry.h"

#include <QObject>

#include <memory>

// Mouse button presses and releases that go to other programs' windows, as the panel needs to
// close when the user clicks elsewhere. Watches from construction until destruction, or while
// told to: one connection serves every time it watches again.
class GlobalMouseMonitor : public QObject {
    Q_OBJECT
  public:
    enum class Kind { LeftDown, LeftUp, RightDown, OtherDown };
    Q_ENUM(Kind)

    explicit GlobalMouseMonitor(QObject* parent = nullptr);
    ~GlobalMouseMonitor() override;
    // False without an X display or without the input extension: nothing is ever reported.
    bool isActive() const;
    // Starts or stops watching on the same connection; nothing is reported while it does not.
    void setWatching(bool on);
    bool watching() const { return isWatching; }

  Q_SIGNALS:
    // `location`: the pointer position at the event, in the program's coordinates. A receiver
    // may destroy the monitor.
    void mouseEvent(GlobalMouseMonitor::Kind kind, Point location);

  private:
    struct Connection;
    void readEvents();
    void report(Kind kind);

    std::unique_ptr<Connection> connection;
    bool isWatching = false;
};

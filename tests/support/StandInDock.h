#pragma once

#include "support/TempHome.h"

#include <QProcess>
#include <QString>

// A process named "Dock" (a copy of sleep) standing in for the Dock, so a restart of the Dock
// shows as its end.
class StandInDock {
  public:
    explicit StandInDock(const TempHome& home);
    ~StandInDock();
    StandInDock(const StandInDock&) = delete;
    StandInDock& operator=(const StandInDock&) = delete;

    bool running() const { return process.state() == QProcess::Running; }
    // Whether it ended within a generous deadline; the restart runs from the event loop.
    bool ends();

  private:
    QProcess process;
};

// Runs the event loop for that many milliseconds.
void spin(int ms);

#pragma once

#include "support/TempHome.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session's Dock without an X server: the real dock-supervisor, copied beside a stand-in "Dock"
// that records each start and then waits as a process named "Dock" (a copy of sleep), so a
// restart of the Dock shows as its end and a new start. It runs for the runtime folder given (the
// home's when empty), with the rest of the test's environment.
class StandInDock {
  public:
    explicit StandInDock(const TempHome& home, const QString& runtimeFolder = {});
    ~StandInDock();
    StandInDock(const StandInDock&) = delete;
    StandInDock& operator=(const StandInDock&) = delete;

    // Whether the Dock that ran when this was made still runs.
    bool running() const;
    // Whether it ended within a generous deadline; the restart runs from the event loop.
    bool ends();
    // The process ids of the Docks the supervisor started, in order.
    QList<qint64> docks() const;
    // The Dock's preferences as that Dock found them when it started.
    QByteArray preferencesSeenBy(qint64 dock) const;
    // Whether the supervisor still runs.
    bool supervising() const { return supervisor.state() == QProcess::Running; }
    // Whether that Dock still runs (not ended, not waiting to be reaped).
    static bool alive(qint64 pid);

  private:
    QTemporaryDir folder;
    QProcess supervisor;
    qint64 first = 0;
};

// Runs the event loop for that many milliseconds.
void spin(int ms);

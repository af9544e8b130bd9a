#pragma once

#include <QString>

#include <csignal>
#include <optional>

// The running Dock of this session. It reads its preferences again when it starts.
//
// On a Mac, restart() is "killall Dock": that ends the user's own Dock only, and the system starts
// it again. Here the Dock is kept by dock-supervisor, one per session (runtime folder and display),
// which records itself in a file that only the user can reach and holds a lock on that file for as
// long as it runs. restart() asks that supervisor, and no other process, to restart its Dock; the
// supervisor folds a burst of requests into one restart.
namespace DockProcess {

// What restart() sends to the supervisor: "restart your Dock".
inline constexpr int restartSignal = SIGHUP;

// Asks this session's Dock to restart; returns at once and reports nothing. Without a running
// supervisor of this user for this session nothing happens: no other Dock is ever ended.
void restart();

// Where this session's supervisor records itself: in $XDG_RUNTIME_DIR/corvella when
// XDG_RUNTIME_DIR is a folder of the user's that nobody else can enter, else in
// corvella-run under the user's cache folder; the file is named after the display. Makes the
// folder when it is missing; nothing when it cannot be made private to the user.
std::optional<QString> supervisorRecord();

// The supervisor's side of the record: creates or opens it (0600, in a 0700 folder of the user's),
// locks it for the life of the process and writes the process id into it.
struct SupervisorClaim {
    int fd = -1;       // to keep open while the supervisor runs; -1 on failure
    QString error;     // why there is no claim
    bool held = false; // another supervisor holds the record: this session has its Dock
};
SupervisorClaim claimSupervisorRecord();
// Empties the record before a clean end, so it names no process that has gone.
void releaseSupervisorRecord(int fd);

} // namespace DockProcess

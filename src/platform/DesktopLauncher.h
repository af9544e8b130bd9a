#pragma once

#include <QString>

#include <optional>

// Starting the application of a freedesktop desktop entry as the desktop does, through GIO.
namespace DesktopLauncher {

// Starts the application of the desktop entry at the path (read with DesktopEntry's reader; GIO is
// handed its values, never the file): its Exec with the field codes expanded for no files (%f,
// %F, %u and %U left out; %i, %c and %k expanded; "%%" a percent sign) and split by the quoting
// rules, with no shell of ours; in its Path folder, else the home folder; inside
// x-terminal-emulator ("-e") when Terminal=true. The program is detached: a session of its own,
// standard input from /dev/null, none of our other descriptors, and never our child to reap.
// Nothing on success, else the reason, a sentence.
std::optional<QString> launch(const QString& entryPath);

} // namespace DesktopLauncher

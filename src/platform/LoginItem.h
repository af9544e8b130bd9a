#pragma once

#include <QString>

#include <optional>

// Starting the program when the user logs in: an autostart entry of the desktop
// ($XDG_CONFIG_HOME/autostart) that starts the program's own executable.
namespace LoginItem {

// The entry is there, points at this program and is not hidden or disabled.
bool isEnabled();
// Nothing on success, else the system's error text.
std::optional<QString> registerProgram();
std::optional<QString> unregisterProgram();

} // namespace LoginItem

#pragma once

// The running Dock. It reads its preferences again when it starts, and the session starts it
// again after it ends.
namespace DockProcess {

// Ends every process named "Dock" through "/usr/bin/killall Dock"; does not wait, reports nothing.
void restart();

} // namespace DockProcess

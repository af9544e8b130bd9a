#pragma once

#include <functional>

// Runs the event loop until `done` holds or 15 seconds have passed.
void serveUntil(const std::function<bool()>& done);

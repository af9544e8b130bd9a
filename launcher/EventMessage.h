#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// What one start of a launcher sends the bundle's running launcher (docs/launcher-socket.md):
// each file path followed by a NUL byte (paths cannot hold one); no paths is a reopen. The sender
// closes its side to end the message.
namespace EventMessage {

// A bound on what one start may send; a longer message is refused unanswered, and its sender
// then handles the event itself. Thousands of paths fit.
inline constexpr size_t maxBytes = 1024 * 1024;

std::string encode(const std::vector<std::string>& files);

// The paths in order, empty ones skipped; empty for a reopen.
std::vector<std::string> decode(std::string_view bytes);

} // namespace EventMessage

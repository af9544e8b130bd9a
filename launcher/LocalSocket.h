#pragma once

#include <string_view>

// The small pieces both of the launcher's sockets need: its own hand-over between launchers and
// its delivery to the running main program.
namespace LocalSocket {

// Writes everything; a peer that hangs up early must not end this process with SIGPIPE.
bool sendAll(int fd, std::string_view bytes);

// Whether the other end of a connected socket runs as this user: a listener or a client of
// another user never sees our clicks and paths, nor makes us act.
bool peerIsThisUser(int fd);

} // namespace LocalSocket

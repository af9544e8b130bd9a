/*
 * Writes a whole message to a connected socket and asks the kernel, through SO_PEERCRED, which
 * user the peer runs as; both report failure as false.
 */
#include "LocalSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace LocalSocket {

bool sendAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        // send may take only part: of 10 bytes with 4 sent, the next round offers 6.
        done += static_cast<size_t>(count);
    }
    return true;
}

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

} // namespace LocalSocket

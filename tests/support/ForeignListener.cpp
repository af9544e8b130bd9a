/*
 * Forks a child that binds a Unix socket, gives up root and serves one connection, while the
 * parent waits on a pipe until that child listens. The child reports what happened through its
 * exit status, which outcome() collects; the destructor kills and reaps a child nobody collected.
 */
#include "support/ForeignListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {
constexpr uid_t kNobody = 65534;
constexpr int kWaitMs = 10000;
} // namespace

ForeignListener::ForeignListener(const QByteArray& socketPath, const QByteArray& answer) {
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        // Binding comes first, while the process may still write to the folder. The gid goes
        // before the uid, since a process without root could no longer change it. Linux records
        // the credentials a client sees at listen(), hence that call comes last.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0 || ::listen(fd, 4) != 0)
            ::_exit(3);
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(3);
        pollfd waitConnection{fd, POLLIN, 0};
        if (::poll(&waitConnection, 1, kWaitMs) != 1)
            ::_exit(2);
        const int peer = ::accept(fd, nullptr, nullptr);
        pollfd waitBytes{peer, POLLIN, 0};
        char buffer[64];
        if (::poll(&waitBytes, 1, kWaitMs) == 1 && ::recv(peer, buffer, sizeof buffer, 0) > 0) {
            ::send(peer, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    // With the parent's write end closed, a child that exits early gives end of file here instead
    // of a block.
    char signal = 0;
    if (child < 0 || ::read(ready[0], &signal, 1) != 1)
        child = child > 0 ? (::waitpid(child, nullptr, 0), -1) : -1;
    ::close(ready[0]);
}

ForeignListener::~ForeignListener() {
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

int ForeignListener::outcome() {
    if (child <= 0)
        return -1;
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, 0);
    // Forgotten once reaped, so the destructor does not signal a pid that may be in use again.
    child = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Plays another user's program at a launcher's hand-over socket. It runs as the user "nobody"
// (65534), so the socket's peer credentials name a user other than the launcher's, while it
// reaches the root-owned private folder through a file-system user id of 0. Needs root.
//
//   corvella_foreign_peer listen PATH     listens at PATH (after "ready"), takes one connection,
//                                         answers "k" and prints "received <byte count>"
//   corvella_foreign_peer connect PATH    sends one dropped path, prints "answer k" when the
//                                         listener accepted it, else "answer none"
//
// Exits with 77 when it cannot take on the other user's id.
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kTimeoutMs = 10000;

bool becomeNobody() {
    // The saved user id stays 0, which lets the file-system user id go back to 0.
    if (setresuid(kNobody, kNobody, 0) != 0)
        return false;
    setfsuid(0);
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == 0 && geteuid() == kNobody;
}

bool address(const char* path, sockaddr_un& result) {
    std::memset(&result, 0, sizeof result);
    result.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof result.sun_path)
        return false;
    std::strcpy(result.sun_path, path);
    return true;
}

bool waitReadable(int fd) {
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, kTimeoutMs) == 1;
}

int listenAt(const sockaddr_un& where) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&where), sizeof where) ||
        listen(listener, 1))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    if (!waitReadable(listener))
        return 1;
    const int connection = accept(listener, nullptr, nullptr);
    if (connection < 0)
        return 1;
    size_t received = 0;
    char buffer[4096];
    while (waitReadable(connection)) {
        const ssize_t count = read(connection, buffer, sizeof buffer);
        if (count <= 0)
            break;
        received += static_cast<size_t>(count);
    }
    send(connection, "k", 1, MSG_NOSIGNAL);
    std::printf("received %zu\n", received);
    std::fflush(stdout);
    return 0;
}

int connectTo(const sockaddr_un& where) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where))
        return 1;
    const std::string message("/Foreign/Planted.app", sizeof "/Foreign/Planted.app");
    send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char answer = 0;
    const bool accepted = waitReadable(fd) && read(fd, &answer, 1) == 1 && answer == 'k';
    std::printf("answer %s\n", accepted ? "k" : "none");
    std::fflush(stdout);
    return 0;
}

} // namespace

// Under the leak checker: a process that has changed its user cannot be inspected at exit, and
// the checker would end it before its answer is printed.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    sockaddr_un where;
    if (argc != 3 || !address(argv[2], where))
        return 2;
    if (!becomeNobody())
        return 77;
    const std::string mode = argv[1];
    if (mode == "listen")
        return listenAt(where);
    if (mode == "connect")
        return connectTo(where);
    return 2;
}

// The floor's sender: connects to a Unix socket, writes one URL message in the launcher's wire
// format and waits for the answer byte, nothing else. Plain POSIX, so its start costs only what
// any program's does.
//
// Usage: panel_floor_sender <socket> <url>
//        panel_floor_sender --hide <socket>   (asks the receiver to unmap its window)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const bool hide = std::strcmp(argv[1], "--hide") == 0;
    const char* path = hide ? argv[2] : argv[1];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path)
        return 2;
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 1;

    const std::string url = hide ? "" : argv[2];
    const auto length = static_cast<uint32_t>(url.size());
    std::string message{hide ? 'H' : 'U', char(length >> 24), char(length >> 16), char(length >> 8),
                        char(length)};
    message += url;
    if (write(fd, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
        return 1;
    char answer = 0;
    const bool taken = read(fd, &answer, 1) == 1 && answer == 0x06;
    close(fd);
    return taken ? 0 : 1;
}

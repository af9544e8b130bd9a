// Plain POSIX sockets: Qt's local sockets would pull Qt Network into a program that must start
// fast and stay small.
#include "InstanceClient.h"

#include "FilePath.h"
#include "LocalSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr char kUrlKind = 'U';
constexpr char kAck = 0x06;
constexpr size_t kMaxUrlBytes = 64 * 1024;
// Within the launcher's own three seconds; the program answers at once when it is idle.
constexpr int kAnswerTimeoutMs = 2000;

bool fitsSocketAddress(const std::string& path) {
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path);
}

// A folder of this user that nobody else can use: the socket in it can only be the program's.
bool ownPrivateFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                    info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
    ::close(fd);
    return ok;
}

bool privateRuntimeFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

namespace InstanceClient {

std::optional<std::string> socketPath() {
    // The folders the main program may have made, in its order; it takes the first that passes
    // the check, making it when missing.
    std::vector<std::string> folders;
    const std::string runtime = FilePath::environment("XDG_RUNTIME_DIR");
    if (FilePath::isAbsolute(runtime)) {
        const std::string base = FilePath::clean(runtime);
        if (privateRuntimeFolder(base))
            folders.push_back(base + "/corvella");
    }
    const std::string tmp = FilePath::environment("TMPDIR");
    folders.push_back((FilePath::isAbsolute(tmp) ? FilePath::clean(tmp) : std::string("/tmp")) +
                      "/corvella-" + std::to_string(::geteuid()));
    if (const std::string home = FilePath::home(); FilePath::isAbsolute(home))
        folders.push_back(home + "/Library/Application Support/Corvella/Instance");
    for (const std::string& folder : folders) {
        const std::string socket = folder + "/instance.sock";
        if (fitsSocketAddress(socket) && ownPrivateFolder(folder))
            return socket;
    }
    return std::nullopt;
}

Delivery deliver(std::string_view url) {
    const std::optional<std::string> path = socketPath();
    if (!path || url.empty() || url.size() > kMaxUrlBytes)
        return Delivery::NotTaken;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Delivery::NotTaken;
    const timeval timeout{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->data(), path->size());
    int connected = 0;
    do
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    // A socket left by a program that has ended refuses the connection.
    if (connected != 0 || !LocalSocket::peerIsThisUser(fd)) {
        ::close(fd);
        return Delivery::NotTaken;
    }
    const auto size = static_cast<std::uint32_t>(url.size());
    std::string message(1, kUrlKind);
    for (int shift = 24; shift >= 0; shift -= 8)
        message += static_cast<char>((size >> shift) & 0xff);
    message += url;
    Delivery delivery = Delivery::NotTaken;
    if (LocalSocket::sendAll(fd, message)) {
        char answer = 0;
        ssize_t count = 0;
        do
            count = ::recv(fd, &answer, 1, 0);
        while (count < 0 && errno == EINTR);
        if (count == 1)
            delivery = answer == kAck ? Delivery::Taken : Delivery::NotTaken;
        else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            // The program is alive but busy; it reads the URL once it is free, and a started
            // handler would only hand the same URL over a second time.
            delivery = Delivery::Unanswered;
    }
    ::close(fd);
    return delivery;
}

} // namespace InstanceClient

// The hand-over socket is plain POSIX: the launcher must start fast and stay small.
#include "DockEvents.h"

#include "EventLoop.h"
#include "EventMessage.h"
#include "FilePath.h"
#include "LauncherDelegate.h"
#include "LocalSocket.h"

#include <poll.h>
#include <sha2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kAccepted = 'k';
// Long enough for a busy machine, short enough that a hung launcher does not swallow a click.
constexpr int kTimeoutMs = 2000;

bool socketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A real folder (no link) of this user that no one else may enter or list; `exactMode` asks
// for 0700 itself rather than for no access beyond the owner's.
bool isPrivateFolder(const std::string& path, bool exactMode) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return false;
    return exactMode ? (status.st_mode & 07777) == 0700 : (status.st_mode & 0077) == 0;
}

bool fitsSocketAddress(const std::string& path) {
    sockaddr_un address;
    return socketAddress(path, address);
}

// The user's runtime folder, when it is private as it should be.
std::string runtimeFolder() {
    const std::string runtime = FilePath::environment("XDG_RUNTIME_DIR");
    return FilePath::isAbsolute(runtime) && isPrivateFolder(runtime, false) ? runtime
                                                                            : std::string();
}

// The shared temporary folder is anyone's: a folder of our own in it, made when missing, or
// none at all when that name is taken by anything else.
std::string ownTemporaryFolder() {
    const std::string own = FilePath::temporary() + "/corvella-" + std::to_string(::geteuid());
    if (::mkdir(own.c_str(), 0700) == 0)
        ::chmod(own.c_str(), 0700); // the umask may have taken bits the owner needs
    return isPrivateFolder(own, true) ? own : std::string();
}

} // namespace

DockEvents::DockEvents(const std::string& bundlePath, LauncherDelegate& target,
                       EventLoop& eventLoop)
    : path(socketPath(bundlePath)), delegate(target), loop(eventLoop) {}

DockEvents::~DockEvents() {
    if (listener < 0)
        return;
    loop.unwatch(listener);
    // Unlinked before closing, so a start in between finds no socket rather than a dead one,
    // and this process never removes a socket a newer launcher bound.
    ::unlink(path.c_str());
    ::close(listener);
}

std::string DockEvents::socketPath(const std::string& bundlePath) {
    const std::string canonical = FilePath::canonical(bundlePath);
    const std::string key = canonical.empty() ? FilePath::clean(bundlePath) : canonical;
    // The first 8 bytes of the path's SHA-256, in lower-case hex.
    char hash[SHA256_DIGEST_STRING_LENGTH];
    SHA256Data(reinterpret_cast<const std::uint8_t*>(key.data()), key.size(), hash);
    const std::string name = "/corvella-launcher-" + std::string(hash, 16);
    const std::string runtime = runtimeFolder();
    if (!runtime.empty() && fitsSocketAddress(runtime + name))
        return runtime + name;
    // Also when the runtime folder lies too deep for a socket address.
    const std::string own = ownTemporaryFolder();
    if (!own.empty() && fitsSocketAddress(own + name))
        return own + name;
    return {};
}

std::vector<std::string> DockEvents::files(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    paths.reserve(arguments.size());
    for (const std::string& argument : arguments)
        paths.push_back(FilePath::absolute(argument));
    return paths;
}

bool DockEvents::handOver(const std::vector<std::string>& arguments) {
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool accepted = false;
    // The listener's user is checked before a byte is written: the paths are the user's own.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        LocalSocket::peerIsThisUser(fd) &&
        LocalSocket::sendAll(fd, EventMessage::encode(files(arguments))) &&
        ::shutdown(fd, SHUT_WR) == 0) {
        // Only an answer proves the running launcher took the event; one that was just ending
        // closes the connection instead, and this process handles the event itself.
        pollfd wait{fd, POLLIN, 0};
        char answer = 0;
        accepted =
            ::poll(&wait, 1, kTimeoutMs) == 1 && ::read(fd, &answer, 1) == 1 && answer == kAccepted;
    }
    ::close(fd);
    return accepted;
}

void DockEvents::deliver(const std::vector<std::string>& arguments) {
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && socketAddress(path, address)) {
        // Only the user may connect.
        const mode_t mask = ::umask(0077);
        bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!bound && errno == EADDRINUSE) {
            // Nothing answered handOver, so a socket left behind is stale.
            ::unlink(path.c_str());
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        ::umask(mask);
        if (bound && ::listen(fd, 8) == 0) {
            listener = fd;
            loop.watch(fd, [this] { accept(); });
        }
    }
    if (fd >= 0 && listener != fd)
        ::close(fd);

    loop.post([this, paths = files(arguments)] {
        if (!paths.empty())
            delegate.applicationOpen(paths);
        delegate.applicationDidFinishLaunching(paths.empty());
    });
}

void DockEvents::accept() {
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        serve(connection);
    }
}

void DockEvents::serve(int connection) {
    if (!LocalSocket::peerIsThisUser(connection)) {
        ::close(connection);
        return;
    }
    // A new start writes its few bytes at once and closes its side; reading them here, with a
    // bound on the wait for the whole message (a peer that trickles bytes gets no longer than one
    // that stalls), keeps the launcher free of per-connection state.
    std::string message;
    char buffer[4096];
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(std::max<long long>(left.count(), 0))) != 1) {
            ::close(connection);
            return;
        }
        const ssize_t count = ::read(connection, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(connection);
            return;
        }
        if (count == 0)
            break;
        message.append(buffer, static_cast<size_t>(count));
        if (message.size() > EventMessage::maxBytes) {
            ::close(connection);
            return;
        }
    }
    // Handled before the answer: a quit already due must not swallow an event this process has
    // accepted.
    const std::vector<std::string> paths = EventMessage::decode(message);
    if (paths.empty())
        delegate.applicationShouldHandleReopen();
    else
        delegate.applicationOpen(paths);
    const char answer = kAccepted;
    LocalSocket::sendAll(connection, std::string_view(&answer, 1));
    ::close(connection);
}

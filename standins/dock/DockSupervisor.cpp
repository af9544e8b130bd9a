// Keeps the Dock running as the system does: starts the Dock next to this program, starts it again
// whenever it ends ("killall Dock"), and gives up when it keeps ending at once. SIGTERM or SIGINT
// ends the Dock and then this program.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kQuickStartsAllowed = 5;
constexpr auto kQuick = std::chrono::seconds(1);

std::string dockPath() {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string path(self, std::size_t(length));
    return path.substr(0, path.rfind('/') + 1) + "Dock";
}

// Waits for a signal of the set for at most `ms` milliseconds (forever when negative).
int waitForSignal(const sigset_t& set, int ms) {
    for (;;) {
        int got = -1;
        if (ms < 0) {
            got = ::sigwaitinfo(&set, nullptr);
        } else {
            const timespec timeout{ms / 1000, long(ms % 1000) * 1000000L};
            got = ::sigtimedwait(&set, nullptr, &timeout);
            if (got < 0 && errno == EAGAIN)
                return 0;
        }
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

void endDock(pid_t dock) {
    ::kill(dock, SIGTERM);
    // A Dock that does not end on SIGTERM within 5 seconds is killed.
    for (int waited = 0; waited < 50; ++waited) {
        if (::waitpid(dock, nullptr, WNOHANG) == dock)
            return;
        ::usleep(100000);
    }
    ::kill(dock, SIGKILL);
    ::waitpid(dock, nullptr, 0);
}

} // namespace

int main() {
    const std::string dock = dockPath();
    if (dock.empty()) {
        std::fputs("dock-supervisor: cannot find its own folder\n", stderr);
        return 1;
    }
    sigset_t watched, original;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &watched, &original);

    int quickStarts = 0;
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("dock-supervisor: fork");
            return 1;
        }
        if (child == 0) {
            ::sigprocmask(SIG_SETMASK, &original, nullptr);
            ::execl(dock.c_str(), dock.c_str(), static_cast<char*>(nullptr));
            std::fprintf(stderr, "dock-supervisor: cannot start %s: %s\n", dock.c_str(),
                         std::strerror(errno));
            ::_exit(127);
        }
        for (;;) {
            const int got = waitForSignal(watched, -1);
            if (got == SIGTERM || got == SIGINT) {
                endDock(child);
                return 0;
            }
            if (::waitpid(child, nullptr, WNOHANG) == child)
                break;
        }
        quickStarts = std::chrono::steady_clock::now() - started < kQuick ? quickStarts + 1 : 0;
        if (quickStarts >= kQuickStartsAllowed) {
            std::fprintf(stderr,
                         "dock-supervisor: the Dock ended within a second %d times in a row; "
                         "giving up\n",
                         quickStarts);
            return 1;
        }
        // A Dock that ends at once is started again a little later each time.
        const int got = waitForSignal(watched, 200 * (quickStarts + 1));
        if (got == SIGTERM || got == SIGINT)
            return 0;
    }
}

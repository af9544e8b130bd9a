// Keeps this session's Dock running as the system does: starts the Dock next to this program and
// starts it again whenever it ends, waiting longer each time a Dock ends soon after its start.
// The program's "restart the Dock" (DockProcess::restart, a SIGHUP found through the record this
// program holds) restarts the Dock once a burst of requests has gone quiet. SIGTERM or SIGINT
// ends the Dock and then this program.
#include "platform/DockProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A restart comes this long after the last request of a burst, as the program's own debounce,
// and no sooner than kSpacing after the restart before it, so a long burst of command-line
// changes (each its own process) restarts the Dock every few seconds at most.
constexpr milliseconds kQuiet{300};
constexpr milliseconds kSpacing{2000};
// A Dock that ends within kSteady of its start is started again after a pause that doubles with
// each such end in a row, from kFirstPause up to kLongestPause.
constexpr milliseconds kSteady{5000};
constexpr milliseconds kFirstPause{200};
constexpr milliseconds kLongestPause{30000};

std::string dockPath() {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string path(self, std::size_t(length));
    return path.substr(0, path.rfind('/') + 1) + "Dock";
}

// Waits for a signal of the set until `until` (forever without one); 0 when the time came first.
int waitForSignal(const sigset_t& set, std::optional<Clock::time_point> until) {
    for (;;) {
        int got = -1;
        if (!until) {
            got = ::sigwaitinfo(&set, nullptr);
        } else {
            const auto left = std::max(
                std::chrono::nanoseconds(0),
                std::chrono::duration_cast<std::chrono::nanoseconds>(*until - Clock::now()));
            const timespec timeout{time_t(left.count() / 1000000000),
                                   long(left.count() % 1000000000)};
            got = ::sigtimedwait(&set, nullptr, &timeout);
            if (got < 0 && errno == EAGAIN)
                return 0;
        }
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

pid_t startDock(const std::string& dock, const sigset_t& original) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        ::execl(dock.c_str(), dock.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "dock-supervisor: cannot start %s: %s\n", dock.c_str(),
                     std::strerror(errno));
        ::_exit(127);
    }
    return child;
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

milliseconds pauseAfter(int quickEnds) {
    milliseconds pause = kFirstPause;
    for (int end = 1; end < quickEnds && pause < kLongestPause; ++end)
        pause *= 2;
    return std::min(pause, kLongestPause);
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
    sigaddset(&watched, DockProcess::restartSignal);
    ::sigprocmask(SIG_BLOCK, &watched, &original);

    const DockProcess::SupervisorClaim record = DockProcess::claimSupervisorRecord();
    if (record.fd < 0) {
        std::fprintf(stderr, "dock-supervisor: %s\n", record.error.toLocal8Bit().constData());
        // One Dock per session: the one that runs already stays.
        if (record.held)
            return 1;
        std::fputs("dock-supervisor: the program cannot restart this Dock\n", stderr);
    }

    pid_t child = 0;
    Clock::time_point started;
    Clock::time_point nextStart = Clock::now();
    std::optional<Clock::time_point> restartAt;
    std::optional<Clock::time_point> lastRestart;
    int quickEnds = 0;
    for (;;) {
        if (!child && Clock::now() >= nextStart) {
            child = startDock(dock, original);
            started = Clock::now();
            if (child < 0) {
                std::perror("dock-supervisor: fork");
                DockProcess::releaseSupervisorRecord(record.fd);
                return 1;
            }
        }
        const int got = waitForSignal(watched, child ? restartAt : std::optional(nextStart));
        if (got == SIGTERM || got == SIGINT) {
            if (child)
                endDock(child);
            DockProcess::releaseSupervisorRecord(record.fd);
            return 0;
        }
        if (child && ::waitpid(child, nullptr, WNOHANG) == child) {
            child = 0;
            // The next Dock reads the preferences anew anyway.
            restartAt.reset();
            const Clock::time_point ended = Clock::now();
            if (ended - started >= kSteady) {
                quickEnds = 0;
                nextStart = ended;
                continue;
            }
            ++quickEnds;
            const milliseconds pause = pauseAfter(quickEnds);
            nextStart = ended + pause;
            std::fprintf(stderr,
                         "dock-supervisor: the Dock ended within %lld s of its start (%d in a "
                         "row); starting it again in %.1f s\n",
                         static_cast<long long>(kSteady.count() / 1000), quickEnds,
                         double(pause.count()) / 1000);
            continue;
        }
        // A request while no Dock runs needs nothing: the next one reads the preferences.
        if (got == DockProcess::restartSignal && child) {
            restartAt = Clock::now() + kQuiet;
            if (lastRestart)
                restartAt = std::max(*restartAt, *lastRestart + kSpacing);
        }
        if (child && restartAt && Clock::now() >= *restartAt) {
            restartAt.reset();
            lastRestart = Clock::now();
            endDock(child);
            child = 0;
            nextStart = Clock::now();
        }
    }
}

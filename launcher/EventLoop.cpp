/*
 * Runs callbacks on one thread by alternating two steps: tasks whose time has come, then one
 * poll() over the watched descriptors that sleeps no longer than until the next task is due.
 * Callbacks run inside run() and may call post, watch, unwatch or exit, so both containers can
 * change while a round is under way. Nothing here takes a lock.
 */
#include "EventLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

void EventLoop::post(Task task, int afterMs) {
    timers.push_back({Clock::now() + std::chrono::milliseconds(std::max(afterMs, 0)), nextOrder++,
                      std::move(task)});
}

void EventLoop::watch(int fd, Task readable) {
    watched[fd] = std::move(readable);
}

void EventLoop::unwatch(int fd) {
    watched.erase(fd);
}

void EventLoop::exit(int exitStatus) {
    // The first call fixes the status; later calls change nothing.
    if (exiting)
        return;
    exiting = true;
    status = exitStatus;
}

void EventLoop::runDueTimers() {
    const Clock::time_point now = Clock::now();
    // Taken out first: a task may post more, which wait for the next round.
    std::vector<Timer> due;
    const auto firstLater = std::stable_partition(
        timers.begin(), timers.end(), [now](const Timer& timer) { return timer.due <= now; });
    due.assign(std::make_move_iterator(timers.begin()), std::make_move_iterator(firstLater));
    timers.erase(timers.begin(), firstLater);
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (Timer& timer : due) {
        if (exiting)
            return;
        timer.task();
    }
}

int EventLoop::pollTimeoutMs() const {
    if (timers.empty())
        return -1;
    const auto next = std::min_element(
        timers.begin(), timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    // Rounded up: with 0.4 ms left, rounding down would give 0 and poll() would spin until the
    // task is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next->due - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

int EventLoop::run() {
    while (!exiting) {
        runDueTimers();
        if (exiting)
            break;
        std::vector<pollfd> fds;
        fds.reserve(watched.size());
        for (const auto& entry : watched)
            fds.push_back({entry.first, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
        if (ready < 0 && errno != EINTR)
            return 1;
        for (const pollfd& fd : fds) {
            if (exiting || ready <= 0)
                break;
            // A task before this one may have unwatched it.
            const auto it = watched.find(fd.fd);
            if (fd.revents != 0 && it != watched.end()) {
                // A copy, since the task may unwatch its own descriptor, which destroys the stored
                // function while it runs.
                const Task readable = it->second;
                readable();
            }
        }
    }
    return status;
}

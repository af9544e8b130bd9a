#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The launcher's event loop: file descriptors to watch for reading and tasks to run after a
// delay, on one thread with poll(). It runs until a task asks it to exit.
class EventLoop {
  public:
    using Task = std::function<void()>;

    // Runs the task once, `afterMs` from now; tasks due at the same time run in the order given.
    void post(Task task, int afterMs = 0);

    // Runs `readable` whenever the descriptor has something to read, until it is unwatched.
    void watch(int fd, Task readable);
    void unwatch(int fd);

    // Ends run() with the status once the task that calls this returns; nothing else runs.
    void exit(int status);

    // Serves the descriptors and tasks until exit(); returns its status.
    int run();

  private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::time_point due;
        std::uint64_t order;
        Task task;
    };

    void runDueTimers();
    int pollTimeoutMs() const;

    std::vector<Timer> timers;
    std::map<int, Task> watched;
    std::uint64_t nextOrder = 0;
    bool exiting = false;
    int status = 0;
};

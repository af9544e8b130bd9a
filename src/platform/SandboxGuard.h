#pragma once

#include <QString>

#include <array>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <signal.h>

// Owns the self-test's sandbox folder for the length of a run. The folder is removed when the
// guard goes, and also when the process is interrupted (SIGINT, SIGTERM, SIGHUP) during the run:
// then the signal ends the process as it would have without the guard. A signal the process
// ignores, or handles itself, is left alone. One guard at a time.
class SandboxGuard {
  public:
    explicit SandboxGuard(const QString& folder);
    // Removes the folder (a failure is ignored) and gives the signals back.
    ~SandboxGuard();
    SandboxGuard(const SandboxGuard&) = delete;
    SandboxGuard& operator=(const SandboxGuard&) = delete;

  private:
    static constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

    void watch();
    [[noreturn]] void interrupted(int signal);
    void holdOwner();
    void removeFolder();
    void giveSignalsBack();

    const std::string folder;
    const pthread_t owner;
    std::array<bool, kSignals.size()> taken{};
    struct sigaction previousHold {};
    std::mutex removal;
    bool removed = false;
    std::thread watcher;
};

#include "platform/SandboxGuard.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Signal handlers may only do async-signal-safe things, so they write the signal's number into
// this pipe and a watcher thread does the work. Made once and never closed, so a handler still
// running on another thread can never write to a closed or reused descriptor.
int signalPipe[2] = {-1, -1};
std::once_flag signalPipeMade;

// Set by the owner thread once it is held still.
std::atomic<bool> ownerHeld{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

// Holds the thread that runs the test still for good (its handler blocks every signal), so
// nothing more is written into the sandbox while it is removed; the process ends soon after.
void onHold(int) {
    ownerHeld.store(true);
    for (;;)
        ::pause();
}

int holdSignal() {
    return SIGRTMIN;
}

// The next byte in the pipe (a signal's number, or 0 to stop watching); -1 when it is empty.
int nextByte() {
    unsigned char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(signalPipe[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? byte : -1;
}

[[noreturn]] void endBy(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

// Child processes (the codesign tool) write into the sandbox too; they are ended and reaped
// before it is removed. Linux lists each thread's children under /proc.
void endChildren() {
    std::vector<pid_t> children;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        const int fd = ::open((it->path() / "children").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string text;
        char chunk[256];
        for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(got));
        ::close(fd);
        const char* at = text.c_str();
        for (char* next = nullptr;; at = next) {
            const long pid = std::strtol(at, &next, 10);
            if (next == at)
                break;
            children.push_back(static_cast<pid_t>(pid));
        }
    }
    for (const pid_t child : children)
        ::kill(child, SIGKILL);
    for (const pid_t child : children) {
        while (::waitpid(child, nullptr, __WALL) < 0 && errno == EINTR) {
        }
    }
}

} // namespace

SandboxGuard::SandboxGuard(const QString& path)
    : folder(QFile::encodeName(path).toStdString()), owner(::pthread_self()) {
    std::call_once(signalPipeMade, [] {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            signalPipe[0] = signalPipe[1] = -1;
    });
    if (signalPipe[0] < 0)
        return;
    while (nextByte() >= 0) {
        // left by a handler that ran after an earlier guard had finished
    }

    try {
        watcher = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
        return; // no watcher: the run goes on without the signal cleanup
    }

    struct sigaction hold {};
    hold.sa_handler = onHold;
    sigfillset(&hold.sa_mask);
    ::sigaction(holdSignal(), &hold, &previousHold);

    struct sigaction handler {};
    handler.sa_handler = onSignal;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    for (const int signal : kSignals)
        sigaddset(&handler.sa_mask, signal);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            taken[i] = ::sigaction(kSignals[i], &handler, nullptr) == 0;
    }
}

SandboxGuard::~SandboxGuard() {
    {
        const std::lock_guard lock(removal);
        removeFolder();
    }
    if (!watcher.joinable())
        return;
    // From here on a signal takes its usual course: the folder is gone.
    giveSignalsBack();
    const unsigned char stop = 0;
    while (::write(signalPipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watcher.join();
    // A handler that ran just before the signals went back may have left its byte behind.
    if (const int late = nextByte(); late > 0)
        endBy(late);
    ::sigaction(holdSignal(), &previousHold, nullptr);
}

void SandboxGuard::watch() {
    // The allocator gives this thread its own arena on its first allocation; that happens now,
    // not after the owner thread may have been held in the middle of an allocation.
    void* volatile warm = std::malloc(64);
    std::free(warm);
    for (;;) {
        pollfd ready{signalPipe[0], POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return;
        const int byte = nextByte();
        if (byte == 0)
            return;
        if (byte > 0)
            interrupted(byte);
    }
}

void SandboxGuard::interrupted(int signal) {
    const std::lock_guard lock(removal);
    if (!removed) {
        holdOwner();
        endChildren();
        removeFolder();
    }
    endBy(signal);
}

void SandboxGuard::holdOwner() {
    ownerHeld.store(false);
    if (::pthread_kill(owner, holdSignal()) != 0)
        return;
    // Waits a short while at most: a thread that cannot take the signal must not keep the
    // process from ending.
    const timespec tick{0, 1000000};
    for (int i = 0; i < 2000 && !ownerHeld.load(); ++i)
        ::nanosleep(&tick, nullptr);
}

void SandboxGuard::removeFolder() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    removed = true;
}

void SandboxGuard::giveSignalsBack() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (taken[i])
            ::sigaction(kSignals[i], &byDefault, nullptr);
    }
}
